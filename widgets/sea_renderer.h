#pragma once
// The sea: a flat grid mesh of seaWidth x seaHeight cells of 100 units,
// centred on the node, whose vertex colours feed the sea material's waves
// (red the wave amplitude, green 63/255, blue the wave parameter, alpha a
// fade that rises row by row to 1 at the top edge), and the sea colour given
// to the material as "_SeaColor". Built on the first frame, into the node's
// MeshFilter and MeshRenderer (added when missing).
//
// Sizes are checked: a negative size, or a grid whose vertices the 32-bit
// indices cannot number, builds nothing and leaves an error line. Alpha is
// held to 0..1.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/mesh.h"
#include "engine/reflection.h"

namespace cove {

class SeaRenderer : public Component {
    COVE_COMPONENT(SeaRenderer)
public:
    static constexpr int kCellSize = 100;
    static constexpr float kGreen = 63.0f / 255.0f;

    int seaWidth = 30;
    int seaHeight = 15;
    float seaAttenuation = 0.03f;
    float seaWaveAmplitude = 137.0f / 255.0f;
    float seaWaveM = 128.0f / 255.0f;
    Color seaColor{0, 0.45f, 0.63f, 1};
    // The sea shader's material (templates name it); without one, a
    // material of the built-in sea shader.
    std::shared_ptr<Material> seaMaterial;
    std::shared_ptr<Mesh> seaMesh;
    Ref<MeshRenderer> seaMeshRenderer;
    Ref<MeshFilter> seaMeshFilter;

    // The grid as floats, before the mesh's 8-bit colours.
    struct Grid {
        std::vector<Vec3> vertices;
        std::vector<uint32_t> indices;
        std::vector<Color> colors;
    };
    // None (with an error line) for sizes the mesh cannot hold.
    std::optional<Grid> BuildGrid() const;
    // Finds the components, gives the renderer its material and builds the
    // mesh; false when the sizes are refused (the mesh is then empty).
    bool Build();

protected:
    void Start() override { Build(); }
};

}  // namespace cove

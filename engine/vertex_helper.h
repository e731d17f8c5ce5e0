#pragma once
// The UI's mesh builder: what a graphic draws, as vertices (position in the
// node's space, 8-bit colour, UV) and triangles. Graphics fill one in
// PopulateMesh; mesh effects on the same node then read and rewrite the
// stream (ModifyMesh) before it is drawn.
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/mesh.h"
#include "engine/reflection.h"

namespace cove {

struct UIVertex {
    Vec3 position;
    Color32 color;
    Vec2 uv0;
    friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

class VertexHelper {
public:
    void Clear();
    int currentVertCount() const { return static_cast<int>(vertices_.size()); }
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }

    void AddVert(Vec3 position, Color32 color, Vec2 uv0);
    void AddVert(const UIVertex& v) { vertices_.push_back(v); }
    // Indices of vertices added so far (not checked here; a stream with an
    // index out of range is dropped when drawn).
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    // Four vertices as (min, min), (min, max), (max, max), (max, min), with
    // triangles (0, 1, 2) and (2, 3, 0).
    void AddQuad(Vec2 posMin, Vec2 posMax, Vec2 uvMin, Vec2 uvMax, Color32 color);

    void PopulateUIVertex(UIVertex& out, int index) const { out = vertices_[static_cast<size_t>(index)]; }
    void SetUIVertex(const UIVertex& v, int index) { vertices_[static_cast<size_t>(index)] = v; }

    // The triangle stream: three vertices per triangle, expanded from the
    // indices. Writing one back replaces the mesh with it (indices 0, 1, 2, ...).
    std::vector<UIVertex> GetUIVertexStream() const;
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);

    const std::vector<UIVertex>& vertices() const { return vertices_; }
    std::vector<UIVertex>& vertices() { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }

private:
    std::vector<UIVertex> vertices_;
    std::vector<uint32_t> indices_;
};

// A component that changes the mesh of the graphic on its node (gradients,
// filled nine-slices, outlines): ModifyMesh runs after the graphic fills
// the helper, in component order, while the effect is active and enabled.
class BaseMeshEffect : public Component {
    COVE_COMPONENT(BaseMeshEffect)
public:
    virtual void ModifyMesh(VertexHelper& vh) { (void)vh; }
};

}  // namespace cove

#pragma once
// A drop shadow under a UI graphic (an image or a text): a mesh effect that
// draws the graphic's mesh once more, moved by `effectDistance` and in
// `effectColor`, underneath it.
#include "engine/math.h"
#include "engine/vertex_helper.h"

namespace cove {

class Shadow : public BaseMeshEffect {
    COVE_COMPONENT(Shadow)
public:
    Color effectColor{0, 0, 0, 0.5f};
    // In the node's units; (1, -1): down and to the right.
    Vec2 effectDistance{1, -1};
    // The shadow's alpha times the graphic's own, vertex by vertex.
    bool useGraphicAlpha = true;

    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace cove

#pragma once
// Mesh effects for any UI graphic (images, texts): a drop shadow and an
// outline. Each copies the graphic's triangle stream, offset and in the
// effect's colour, beneath the graphic's own mesh (the copies draw first).
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/vertex_helper.h"

namespace cove {

class Shadow : public BaseMeshEffect {
    COVE_COMPONENT(Shadow)
public:
    Color effectColor{0, 0, 0, 0.5f};
    // The offset of the copy in the graphic's units (right and down by default).
    Vec2 effectDistance{1, -1};
    // The copy's alpha times each vertex's own (a faded text fades its shadow).
    bool useGraphicAlpha = true;

    void ModifyMesh(VertexHelper& vh) override;

protected:
    // Appends to `out` a copy of `stream` moved by (x, y) in the effect's colour.
    void AppendShadow(std::vector<UIVertex>& out, const std::vector<UIVertex>& stream, float x,
                      float y) const;
};

// Four shadows, one towards each corner (±x, ±y of effectDistance).
class Outline : public Shadow {
    COVE_COMPONENT(Outline)
public:
    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace cove

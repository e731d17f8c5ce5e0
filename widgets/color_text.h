#pragma once
// A vertical two-colour gradient on every character of a text (or any
// graphic): the top edge of each glyph quad takes colorTop, the bottom edge
// colorBottom, replacing the vertex colours.
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/vertex_helper.h"

namespace cove {

class ColorText : public BaseMeshEffect {
    COVE_COMPONENT(ColorText)
public:
    Color colorTop{1, 0, 0, 1};
    Color colorBottom{0, 1, 0, 1};

    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace cove

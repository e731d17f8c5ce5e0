#include "widgets/color_text.h"

#include <algorithm>

namespace cove {

COVE_REGISTER_COMPONENT(ColorText) {
    type.Field("colorTop", &ColorText::colorTop).Field("colorBottom", &ColorText::colorBottom);
}

// Each glyph is six stream vertices (two triangles). Which of the six lie on
// the top edge is read from their positions, so the gradient does not depend
// on the order in which the text builder lays out a quad's corners.
void ColorText::ModifyMesh(VertexHelper& vh) {
    std::vector<UIVertex> stream = vh.GetUIVertexStream();
    if (stream.empty()) return;
    const Color32 top = Color32::From(colorTop), bottom = Color32::From(colorBottom);
    for (size_t at = 0; at + 6 <= stream.size(); at += 6) {
        auto [lo, hi] = std::minmax_element(
            stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at) + 6,
            [](const UIVertex& a, const UIVertex& b) { return a.position.y < b.position.y; });
        const float middle = (lo->position.y + hi->position.y) / 2;
        for (size_t i = at; i < at + 6; ++i) stream[i].color = stream[i].position.y > middle ? top : bottom;
    }
    vh.AddUIVertexTriangleStream(stream);
}

}  // namespace cove

/*
 * Rebuilds a graphic's mesh as tinted, shifted copies followed by the original triangles. Both
 * effects take the triangle stream out of the helper, build a new one through AppendShadow, then
 * clear and refill the helper.
 */
#include "engine/ui_effects.h"

#include <cmath>

namespace cove {

COVE_REGISTER_COMPONENT(Shadow) {
    type.Field("effectColor", &Shadow::effectColor)
        .Field("effectDistance", &Shadow::effectDistance)
        .Field("useGraphicAlpha", &Shadow::useGraphicAlpha);
}

COVE_REGISTER_COMPONENT(Outline) {
    type.Base<Shadow>();
}

void Shadow::AppendShadow(std::vector<UIVertex>& out, const std::vector<UIVertex>& stream, float x,
                          float y) const {
    Color32 tint = Color32::From(effectColor);
    for (UIVertex v : stream) {
        v.position = {v.position.x + x, v.position.y + y, v.position.z};
        uint8_t alpha = tint.a;
        // Alphas multiply as fractions of 255: tint 128 over vertex 128 gives 64.25, rounded to
        // 64.
        if (useGraphicAlpha) alpha = static_cast<uint8_t>(std::lround(tint.a * v.color.a / 255.0));
        v.color = {tint.r, tint.g, tint.b, alpha};
        out.push_back(v);
    }
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    std::vector<UIVertex> stream = vh.GetUIVertexStream();
    if (stream.empty()) return;
    std::vector<UIVertex> out;
    out.reserve(stream.size() * 2);
    AppendShadow(out, stream, effectDistance.x, effectDistance.y);
    // The original goes last so that it covers the copy.
    out.insert(out.end(), stream.begin(), stream.end());
    vh.Clear();
    vh.AddUIVertexTriangleStream(out);
}

void Outline::ModifyMesh(VertexHelper& vh) {
    std::vector<UIVertex> stream = vh.GetUIVertexStream();
    if (stream.empty()) return;
    std::vector<UIVertex> out;
    // Four copies plus the original make five times the vertices.
    out.reserve(stream.size() * 5);
    const float x = effectDistance.x, y = effectDistance.y;
    // The default distance (1, -1) gives the corners (1, -1), (1, 1), (-1, -1) and (-1, 1).
    for (Vec2 d : {Vec2{x, y}, Vec2{x, -y}, Vec2{-x, y}, Vec2{-x, -y}}) AppendShadow(out, stream, d.x, d.y);
    out.insert(out.end(), stream.begin(), stream.end());
    vh.Clear();
    vh.AddUIVertexTriangleStream(out);
}

}  // namespace cove

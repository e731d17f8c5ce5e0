#include "engine/shadow.h"

namespace cove {

COVE_REGISTER_COMPONENT(Shadow) {
    type.Base<BaseMeshEffect>()
        .Field("effectColor", &Shadow::effectColor)
        .Field("effectDistance", &Shadow::effectDistance)
        .Field("useGraphicAlpha", &Shadow::useGraphicAlpha);
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    std::vector<UIVertex> stream = vh.GetUIVertexStream();
    if (stream.empty()) return;
    std::vector<UIVertex> out;
    out.reserve(stream.size() * 2);
    const Color32 shade = Color32::From(effectColor);
    for (UIVertex v : stream) {
        const uint8_t alpha =
            useGraphicAlpha ? static_cast<uint8_t>((shade.a * v.color.a + 127) / 255) : shade.a;
        v.position = {v.position.x + effectDistance.x, v.position.y + effectDistance.y, v.position.z};
        v.color = {shade.r, shade.g, shade.b, alpha};
        out.push_back(v);
    }
    out.insert(out.end(), stream.begin(), stream.end());
    vh.Clear();
    vh.AddUIVertexTriangleStream(out);
}

}  // namespace cove

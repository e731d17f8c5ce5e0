#include "widgets/extend_image.h"

#include <array>

#include "engine/vertex_helper.h"

namespace cove::ExtendUI {

COVE_REGISTER_COMPONENT(ExtendImage) {
    type.Base<Image>().Field("m_SlicedClipMode", &ExtendImage::m_SlicedClipMode);
}

namespace {

// Positions (P0..P3) and UVs (T0..T3) of the cell edges along one axis.
struct Axis {
    std::array<float, 4> p{};
    std::array<float, 4> t{};
    int segments = 3;
};

// Scales the axis's borders to the drawn length, then down to fit it.
void FitBorders(float& lo, float& hi, float drawn, float own) {
    if (own != 0) {
        lo *= drawn / own;
        hi *= drawn / own;
    }
    float sum = lo + hi;
    if (sum > drawn && sum != 0) {
        lo *= drawn / sum;
        hi *= drawn / sum;
    }
}

// Keeps the part of the axis up to the fraction `f` of its length; false
// when a border has no share (the cut has no meaning then).
bool Clip(Axis& a, float f) {
    float L = a.p[3] - a.p[0];
    if (!(L > 0)) return false;
    float b = (a.p[1] - a.p[0]) / L, c = (a.p[2] - a.p[1]) / L, r = (a.p[3] - a.p[2]) / L;
    if (!(b > 0) || !(r > 0)) return false;
    if (f >= b + c) {
        float k = 1 - (f - b - c) / r;
        a.p[3] -= (a.p[3] - a.p[2]) * k;
        a.t[3] -= (a.t[3] - a.t[2]) * k;
        a.segments = 3;
    } else if (f >= b) {
        a.p[2] -= (a.p[2] - a.p[1]) * (1 - (f - b) / c);
        a.segments = 2;
    } else {
        float k = 1 - f / b;
        a.p[1] -= (a.p[1] - a.p[0]) * k;
        a.t[1] -= (a.t[1] - a.t[0]) * k;
        a.segments = 1;
    }
    return true;
}

}  // namespace

void ExtendImage::PopulateMesh(VertexHelper& vh) {
    if (type == Sliced && m_SlicedClipMode && (fillMethod == Horizontal || fillMethod == Vertical) &&
        hasBorder() && PopulateClipped(vh))
        return;
    vh.Clear();
    Image::PopulateMesh(vh);
}

bool ExtendImage::PopulateClipped(VertexHelper& vh) {
    const Vec4 outer = sprite->outerUV(), inner = sprite->innerUV();
    const Vec4 padding = sprite->padding();
    Vec4 border = sprite->border();
    auto* rt = GetComponent<RectTransform>();
    const Rect own = rt ? rt->rect() : Rect{};
    const Rect R = own;  // the drawn rectangle: the element's own, in whole UI units
    const float q = pixelsPerUnit();
    border = {border.x / q, border.y / q, border.z / q, border.w / q};
    FitBorders(border.x, border.z, R.width, own.width);
    FitBorders(border.y, border.w, R.height, own.height);

    Axis x, y;
    x.p = {padding.x / q, border.x, R.width - border.z, R.width - padding.z / q};
    y.p = {padding.y / q, border.y, R.height - border.w, R.height - padding.w / q};
    for (float& v : x.p) v += R.x;
    for (float& v : y.p) v += R.y;
    x.t = {outer.x, inner.x, inner.z, outer.z};
    y.t = {outer.y, inner.y, inner.w, outer.w};
    if (!Clip(fillMethod == Horizontal ? x : y, fillAmount())) return false;

    vh.Clear();
    const Color32 c = Color32::From(color);
    for (int i = 0; i < x.segments; ++i)
        for (int j = 0; j < y.segments; ++j) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            // A border of no width on the other axis leaves cells of no area.
            if (!(x.p[i + 1] > x.p[i]) || !(y.p[j + 1] > y.p[j])) continue;
            vh.AddQuad({x.p[i], y.p[j]}, {x.p[i + 1], y.p[j + 1]}, {x.t[i], y.t[j]}, {x.t[i + 1], y.t[j + 1]},
                       c);
        }
    return true;
}

}  // namespace cove::ExtendUI

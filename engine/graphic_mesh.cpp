// What UI graphics draw: the meshes of plain graphics, images (simple,
// sliced, tiled, filled) and raw images, built in the node's space.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/ui.h"
#include "engine/vertex_helper.h"

namespace cove {

namespace {

Rect OwnRect(const Component& c) {
    auto* rt = c.GetComponent<RectTransform>();
    return rt ? rt->rect() : Rect{};
}

// The point of `uv` (xMin, yMin, xMax, yMax) at the fraction `t` of the rectangle.
Vec2 LerpUV(Vec4 uv, Vec2 t) {
    return {uv.x + (uv.z - uv.x) * t.x, uv.y + (uv.w - uv.y) * t.y};
}

// Adds the part (posMin..posMax) of a cell that spans `cellMin..cellMax`
// in positions and `uvMin..uvMax` in UVs, its UVs cut to match.
void AddCutQuad(VertexHelper& vh, Vec2 posMin, Vec2 posMax, Vec2 cellMin, Vec2 cellMax, Vec2 uvMin, Vec2 uvMax,
                Color32 color) {
    auto at = [&](Vec2 p) {
        Vec2 t{cellMax.x > cellMin.x ? (p.x - cellMin.x) / (cellMax.x - cellMin.x) : 0,
               cellMax.y > cellMin.y ? (p.y - cellMin.y) / (cellMax.y - cellMin.y) : 0};
        return Vec2{uvMin.x + (uvMax.x - uvMin.x) * t.x, uvMin.y + (uvMax.y - uvMin.y) * t.y};
    };
    vh.AddQuad(posMin, posMax, at(posMin), at(posMax), color);
}

// A tiled image draws at most this many tiles; beyond it the centre stretches
// (a tiny sprite on a huge rectangle would otherwise build millions).
constexpr int64_t kMaxTiles = 16384;

}  // namespace

std::shared_ptr<Material> Graphic::materialForRendering() const {
    if (material) return material;
    if (!materialName.empty())
        if (auto m = MaterialRegistry::Find(materialName)) return m;
    return MaterialRegistry::Find(DefaultShaderName());
}

void Graphic::BuildMesh(VertexHelper& vh) {
    vh.Clear();
    PopulateMesh(vh);
    if (!node()) return;
    for (const auto& c : node()->Components())
        if (auto* effect = dynamic_cast<BaseMeshEffect*>(c.get()); effect && effect->IsActiveAndEnabled())
            effect->ModifyMesh(vh);
}

void Graphic::PopulateMesh(VertexHelper& vh) {
    Rect r = OwnRect(*this);
    vh.AddQuad({r.x, r.y}, {r.x + r.width, r.y + r.height}, {0, 0}, {1, 1}, Color32::From(color));
}

void RawImage::PopulateMesh(VertexHelper& vh) {
    Rect r = OwnRect(*this);
    vh.AddQuad({r.x, r.y}, {r.x + r.width, r.y + r.height}, {uvRect.x, uvRect.y},
               {uvRect.x + uvRect.width, uvRect.y + uvRect.height}, Color32::From(color));
}

// ---------------------------------------------------------------- text

namespace {
TextMeshBuilder& InstalledTextBuilder() {
    static TextMeshBuilder builder;
    return builder;
}
}  // namespace

TextMeshBuilder SetTextMeshBuilder(TextMeshBuilder builder) {
    return std::exchange(InstalledTextBuilder(), std::move(builder));
}

void Text::PopulateMesh(VertexHelper& vh) {
    if (InstalledTextBuilder().populate) InstalledTextBuilder().populate(*this, vh);
}

std::shared_ptr<Texture> Text::mainTexture() const {
    return InstalledTextBuilder().atlas ? InstalledTextBuilder().atlas() : nullptr;
}

// ---------------------------------------------------------------- image

void Image::SetFillAmount(float amount) {
    fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

float Image::pixelsPerUnit() const {
    float spritePpu = sprite ? sprite->pixelsPerUnit() : kReferencePixelsPerUnit;
    float ppu = spritePpu / kReferencePixelsPerUnit * pixelsPerUnitMultiplier;
    return ppu > 0 ? ppu : 1;
}

void Image::SetNativeSize() {
    auto* rt = GetComponent<RectTransform>();
    if (!sprite || !rt) return;
    float ppu = pixelsPerUnit();
    rt->anchorMax = rt->anchorMin;
    rt->sizeDelta = {sprite->rect().width / ppu, sprite->rect().height / ppu};
}

namespace {

struct ImageMeshInput {
    Rect rect;
    Vec4 outer{0, 0, 1, 1};
    Vec4 inner{0, 0, 1, 1};
    Vec4 border;  // in rect units: left, bottom, right, top
    Vec2 tile;    // the sprite's size in rect units
    Color32 color;
};

// Border widths scaled down so that each pair fits the rectangle.
Vec4 FitBorders(Vec4 b, Rect r) {
    float h = b.x + b.z, v = b.y + b.w;
    if (h > r.width && h > 0) {
        float s = r.width / h;
        b.x *= s;
        b.z *= s;
    }
    if (v > r.height && v > 0) {
        float s = r.height / v;
        b.y *= s;
        b.w *= s;
    }
    return b;
}

void SimpleMesh(VertexHelper& vh, const ImageMeshInput& in) {
    Rect r = in.rect;
    vh.AddQuad({r.x, r.y}, {r.x + r.width, r.y + r.height}, {in.outer.x, in.outer.y}, {in.outer.z, in.outer.w},
               in.color);
}

void SlicedMesh(VertexHelper& vh, const ImageMeshInput& in, bool fillCenter) {
    Rect r = in.rect;
    Vec4 b = FitBorders(in.border, r);
    std::array<float, 4> xs{r.x, r.x + b.x, r.x + r.width - b.z, r.x + r.width};
    std::array<float, 4> ys{r.y, r.y + b.y, r.y + r.height - b.w, r.y + r.height};
    std::array<float, 4> us{in.outer.x, in.inner.x, in.inner.z, in.outer.z};
    std::array<float, 4> vs{in.outer.y, in.inner.y, in.inner.w, in.outer.w};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0) continue;
            vh.AddQuad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, in.color);
        }
}

// The centre repeats at the sprite's inner size; the last row and column are cut.
void TiledMesh(VertexHelper& vh, const ImageMeshInput& in, bool fillCenter) {
    Rect r = in.rect;
    Vec4 b = FitBorders(in.border, r);
    bool bordered = b.x > 0 || b.y > 0 || b.z > 0 || b.w > 0;
    if (bordered) {
        ImageMeshInput frame = in;
        SlicedMesh(vh, frame, false);
    }
    if (!fillCenter && bordered) return;
    Vec2 lo{r.x + b.x, r.y + b.y}, hi{r.x + r.width - b.z, r.y + r.height - b.w};
    Vec2 tile{in.tile.x - in.border.x - in.border.z, in.tile.y - in.border.y - in.border.w};
    Vec2 uvMin{in.inner.x, in.inner.y}, uvMax{in.inner.z, in.inner.w};
    if (hi.x <= lo.x || hi.y <= lo.y) return;
    double cols = tile.x > 0 ? std::ceil((hi.x - lo.x) / tile.x) : 0;
    double rows = tile.y > 0 ? std::ceil((hi.y - lo.y) / tile.y) : 0;
    if (cols <= 0 || rows <= 0 || cols * rows > kMaxTiles) {
        vh.AddQuad(lo, hi, uvMin, uvMax, in.color);
        return;
    }
    for (int j = 0; j < static_cast<int>(rows); ++j)
        for (int i = 0; i < static_cast<int>(cols); ++i) {
            Vec2 cellMin{lo.x + static_cast<float>(i) * tile.x, lo.y + static_cast<float>(j) * tile.y};
            Vec2 cellMax{cellMin.x + tile.x, cellMin.y + tile.y};
            Vec2 posMax{std::min(cellMax.x, hi.x), std::min(cellMax.y, hi.y)};
            AddCutQuad(vh, cellMin, posMax, cellMin, cellMax, uvMin, uvMax, in.color);
        }
}

// Where a ray from `c` at `degrees` leaves the rectangle.
Vec2 RayExit(Vec2 c, float degrees, Rect r) {
    double a = degrees * 3.14159265358979323846 / 180.0;
    double dx = std::cos(a), dy = std::sin(a);
    double t = 1e30;
    if (dx > 1e-9) t = std::min(t, (r.x + r.width - c.x) / dx);
    if (dx < -1e-9) t = std::min(t, (r.x - c.x) / dx);
    if (dy > 1e-9) t = std::min(t, (r.y + r.height - c.y) / dy);
    if (dy < -1e-9) t = std::min(t, (r.y - c.y) / dy);
    return {static_cast<float>(c.x + dx * t), static_cast<float>(c.y + dy * t)};
}

// A radial fill: the part of the rectangle swept from `start` degrees by
// `sweep` degrees (negative: clockwise) about `c`, as a fan of triangles.
void RadialMesh(VertexHelper& vh, const ImageMeshInput& in, Vec2 c, float start, float sweep) {
    Rect r = in.rect;
    if (sweep == 0 || r.width <= 0 || r.height <= 0) return;
    std::vector<std::pair<float, Vec2>> rim;  // (how far into the sweep, point)
    rim.push_back({0, RayExit(c, start, r)});
    const std::array<Vec2, 4> corners{Vec2{r.x, r.y}, Vec2{r.x, r.y + r.height},
                                      Vec2{r.x + r.width, r.y + r.height}, Vec2{r.x + r.width, r.y}};
    float dir = sweep < 0 ? -1.0f : 1.0f;
    for (Vec2 k : corners) {
        if (std::abs(k.x - c.x) < 1e-6f && std::abs(k.y - c.y) < 1e-6f) continue;
        float angle = static_cast<float>(std::atan2(k.y - c.y, k.x - c.x) * 180.0 / 3.14159265358979323846);
        float u = std::fmod((angle - start) * dir, 360.0f);
        if (u < 0) u += 360.0f;
        if (u > 1e-4f && u < std::abs(sweep) - 1e-4f) rim.push_back({u, k});
    }
    std::sort(rim.begin() + 1, rim.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rim.push_back({std::abs(sweep), RayExit(c, start + sweep, r)});
    auto uvOf = [&](Vec2 p) { return LerpUV(in.outer, {(p.x - r.x) / r.width, (p.y - r.y) / r.height}); };
    auto centre = static_cast<uint32_t>(vh.currentVertCount());
    vh.AddVert({c.x, c.y, 0}, in.color, uvOf(c));
    for (const auto& [u, p] : rim) vh.AddVert({p.x, p.y, 0}, in.color, uvOf(p));
    for (uint32_t i = 1; i + 1 < rim.size() + 1; ++i) vh.AddTriangle(centre, centre + i, centre + i + 1);
}

void FilledMesh(VertexHelper& vh, const ImageMeshInput& in, int method, int origin, bool clockwise, float f) {
    Rect r = in.rect;
    if (f <= 0) return;
    Vec2 lo{r.x, r.y}, hi{r.x + r.width, r.y + r.height};
    Vec2 cellMin = lo, cellMax = hi;
    Vec2 uvMin{in.outer.x, in.outer.y}, uvMax{in.outer.z, in.outer.w};
    switch (method) {
        case Image::Horizontal:
            if (origin == Image::OriginRight) lo.x = hi.x - r.width * f;
            else hi.x = lo.x + r.width * f;
            AddCutQuad(vh, lo, hi, cellMin, cellMax, uvMin, uvMax, in.color);
            return;
        case Image::Vertical:
            if (origin == Image::OriginTop) lo.y = hi.y - r.height * f;
            else hi.y = lo.y + r.height * f;
            AddCutQuad(vh, lo, hi, cellMin, cellMax, uvMin, uvMax, in.color);
            return;
        default: break;
    }
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    Vec2 c;
    float low = 0, span = 0;
    if (method == Image::Radial90) {
        static constexpr std::array<std::array<float, 3>, 4> kCorner{
            {{0, 0, 0}, {0, 1, -90}, {1, 1, 180}, {1, 0, 90}}};  // x, y (0 min, 1 max), lowest angle
        const auto& k = kCorner[static_cast<size_t>(std::clamp(origin, 0, 3))];
        c = {k[0] > 0 ? hi.x : lo.x, k[1] > 0 ? hi.y : lo.y};
        low = k[2];
        span = 90;
    } else if (method == Image::Radial180) {
        static constexpr std::array<std::array<float, 3>, 4> kEdge{
            {{0.5f, 0, 0}, {0, 0.5f, -90}, {0.5f, 1, 180}, {1, 0.5f, 90}}};
        const auto& k = kEdge[static_cast<size_t>(std::clamp(origin, 0, 3))];
        c = {r.x + r.width * k[0], r.y + r.height * k[1]};
        low = k[2];
        span = 180;
    } else {
        static constexpr std::array<float, 4> kStart{-90, 0, 90, 180};  // bottom, right, top, left
        c = {cx, cy};
        float s = kStart[static_cast<size_t>(std::clamp(origin, 0, 3))];
        RadialMesh(vh, in, c, s, clockwise ? -360 * f : 360 * f);
        return;
    }
    if (clockwise) RadialMesh(vh, in, c, low + span, -span * f);
    else RadialMesh(vh, in, c, low, span * f);
}

}  // namespace

void Image::PopulateMesh(VertexHelper& vh) {
    ImageMeshInput in;
    in.rect = OwnRect(*this);
    in.color = Color32::From(color);
    float ppu = pixelsPerUnit();
    if (sprite) {
        in.outer = sprite->outerUV();
        in.inner = sprite->innerUV();
        Vec4 b = sprite->border();
        in.border = {b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu};
        in.tile = {sprite->rect().width / ppu, sprite->rect().height / ppu};
    }
    if (preserveAspect && sprite && (type == Simple || type == Filled) && sprite->rect().height > 0 &&
        in.rect.height > 0) {
        float want = sprite->rect().width / sprite->rect().height;
        float have = in.rect.width / in.rect.height;
        Vec2 pivotPoint{in.rect.x, in.rect.y};
        if (auto* rt = GetComponent<RectTransform>())
            pivotPoint = {in.rect.x + in.rect.width * rt->pivot.x, in.rect.y + in.rect.height * rt->pivot.y};
        if (have > want) {
            float w = in.rect.height * want;
            in.rect.x += (in.rect.width - w) * ((pivotPoint.x - in.rect.x) / std::max(in.rect.width, 1e-6f));
            in.rect.width = w;
        } else if (have < want) {
            float h = in.rect.width / want;
            in.rect.y += (in.rect.height - h) * ((pivotPoint.y - in.rect.y) / std::max(in.rect.height, 1e-6f));
            in.rect.height = h;
        }
    }
    switch (type) {
        case Sliced:
            if (hasBorder()) return SlicedMesh(vh, in, fillCenter);
            return SimpleMesh(vh, in);
        case Tiled:
            if (!sprite) return SimpleMesh(vh, in);
            return TiledMesh(vh, in, fillCenter);
        case Filled: return FilledMesh(vh, in, fillMethod, fillOrigin, fillClockwise, fillAmount_);
        default: return SimpleMesh(vh, in);
    }
}

}  // namespace cove

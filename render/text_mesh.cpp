/*
 * Builds the quads that draw a Text component. BuildTextMesh takes a layout from the cache, asks
 * the glyph atlas for each glyph's image at the scaled pixel size, and adds one quad per glyph,
 * scaled back to UI units. The raster scale, the layout cache and the atlas are shared by all
 * texts, so the scale must be set before a text is built. InstallTextMeshes hands the builder and
 * the atlas texture to the engine.
 */
#include "render/text_mesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/ui.h"
#include "engine/vertex_helper.h"
#include "render/glyph_atlas.h"
#include "render/rich_text.h"

namespace cove::render {

namespace {

// Layouts of the texts drawn lately, by everything that shapes them.
class LayoutCache {
public:
    // The reference lasts until the cache is next emptied, which a later Get may do, so use it
    // before calling Get again.
    const TextLayoutResult& Get(const std::string& text, const TextSettings& s) {
        std::string key = text;
        key.append(reinterpret_cast<const char*>(&s), sizeof(s));
        if (auto it = entries_.find(key); it != entries_.end()) return it->second;
        // A full cache is dropped whole instead of tracking which entries are old; texts still in
        // use are laid out again on their next build.
        if (entries_.size() > kMaxEntries) entries_.clear();
        return entries_.emplace(std::move(key), TextLayout().Layout(text, s)).first->second;
    }
    void Clear() { entries_.clear(); }

private:
    static constexpr size_t kMaxEntries = 4096;
    std::unordered_map<std::string, TextLayoutResult> entries_;
};

float& RasterScale() {
    static float scale = 1;
    return scale;
}

LayoutCache& Cache() {
    static LayoutCache cache;
    return cache;
}

Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// `k`: UI units per rasterised pixel.
void AddGlyphQuad(VertexHelper& vh, const GlyphSlot& slot, Vec2 pen, Color32 top, Color32 bottom, float k) {
    // `left` and `top` are offsets from the pen to the image's top-left corner, in raster pixels.
    // With k 0.5, an image 30 pixels wide covers 15 units.
    float x0 = pen.x + slot.left * k, y1 = pen.y + slot.top * k;
    float x1 = x0 + slot.width * k, y0 = y1 - slot.height * k;
    auto start = static_cast<uint32_t>(vh.currentVertCount());
    // Top-left, top-right, bottom-right, bottom-left: the stream's vertices
    // 0, 1, 5 are the top edge and 2, 3, 4 the bottom.
    vh.AddVert({x0, y1, 0}, top, {slot.u0, slot.v1});
    vh.AddVert({x1, y1, 0}, top, {slot.u1, slot.v1});
    vh.AddVert({x1, y0, 0}, bottom, {slot.u1, slot.v0});
    vh.AddVert({x0, y0, 0}, bottom, {slot.u0, slot.v0});
    // The two triangles share the diagonal from top-left to bottom-right. Effects that read the
    // stream by position depend on this order of indices.
    vh.AddTriangle(start, start + 1, start + 2);
    vh.AddTriangle(start + 2, start + 3, start);
}

}  // namespace

TextSettings SettingsOf(const Text& text, float width, float height) {
    TextSettings s;
    s.fontSize = text.fontSize;
    s.width = width;
    s.height = height;
    s.alignment = text.alignment;
    s.wrap = text.horizontalOverflow == Text::Wrap;
    s.truncate = text.verticalOverflow == Text::Truncate;
    s.lineSpacing = text.lineSpacing;
    s.bestFit = text.resizeTextForBestFit;
    s.minSize = text.resizeTextMinSize;
    s.maxSize = text.resizeTextMaxSize;
    return s;
}

void BuildTextMesh(const Text& text, VertexHelper& vh) {
    if (text.text.empty()) return;
    auto* rt = text.GetComponent<RectTransform>();
    Rect r = rt ? rt->rect() : Rect{};
    bool marked = text.richText && text.text.find('<') != std::string::npos;
    RichText rich = marked ? ParseRichText(text.text) : RichText{};
    // Marked text is laid out without its tags, so that a glyph's `character` is also its index
    // into `rich.color`.
    const TextLayoutResult& layout = Cache().Get(marked ? rich.plain : text.text, SettingsOf(text, r.width, r.height));
    GlyphAtlas& atlas = GlyphAtlas::Default();
    // Taken before the first atlas.Get: if a later Get starts the atlas over, quads already added
    // hold texture coordinates of the old contents.
    uint64_t generation = atlas.generation();
    // The gradient runs over each glyph's own quad, from its top edge to its bottom edge, not over
    // the whole text block.
    Color top = text.gradient ? Multiply(text.color, text.gradientTop) : text.color;
    Color bottom = text.gradient ? Multiply(text.color, text.gradientBottom) : text.color;
    float scale = RasterScale();
    // Rounded to a whole pixel size, at least 1 so that the division below is valid. Size 14 at
    // scale 1.3 is 18.2, so 18.
    int pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(layout.fontSize) * scale)));
    // Derived from the rounded size, so the quads match the layout exactly: 14 / 18 is about 0.78
    // units per pixel.
    float k = static_cast<float>(layout.fontSize) / static_cast<float>(pixelSize);
    auto emit = [&](float outline, Color32 up, Color32 down) {
        for (const PlacedGlyph& g : layout.glyphs) {
            // The outline width is in UI units and the atlas gets it in raster pixels: a width of
            // 2 with k 0.5 asks for 4.
            GlyphSlot slot = atlas.Get(g.face, g.glyph, pixelSize, outline / k);
            // A glyph without an image adds no quad. The others keep their places, because
            // positions come from the layout.
            if (!slot.valid) continue;
            // A colour tag sets the glyph's colour (the text's alpha still applies); outlines keep theirs.
            if (outline == 0 && g.character < rich.color.size() && rich.color[g.character]) {
                // Only the alpha of the text's colour is applied, so a tagged glyph shows neither
                // the text's tint nor its gradient.
                Color32 c = Color32::From(Multiply(*rich.color[g.character], {1, 1, 1, text.color.a}));
                AddGlyphQuad(vh, slot, {r.x + g.x, r.y + g.y}, c, c, k);
            } else {
                AddGlyphQuad(vh, slot, {r.x + g.x, r.y + g.y}, up, down, k);
            }
        }
    };
    // Added before the fill, so that the fill's quads are drawn over the outline. The outline
    // fades with the text's alpha.
    if (text.outlineWidth > 0) {
        Color32 o = Color32::From(Multiply(text.outlineColor, {1, 1, 1, text.color.a}));
        emit(text.outlineWidth, o, o);
    }
    emit(0, Color32::From(top), Color32::From(bottom));
    // The atlas started over while this mesh was built: build it again on the fresh atlas.
    if (atlas.generation() != generation) {
        // The first attempt's quads must go first, or the text would be in the mesh twice.
        vh.Clear();
        if (text.outlineWidth > 0) {
            Color32 o = Color32::From(Multiply(text.outlineColor, {1, 1, 1, text.color.a}));
            emit(text.outlineWidth, o, o);
        }
        emit(0, Color32::From(top), Color32::From(bottom));
    }
}

void SetTextRasterScale(float pixelsPerUnit) {
    // NaN, infinity and values up to 0.01 give 1, not a clamped minimum. Larger ones are capped,
    // so 20 becomes 16, which bounds the glyph images' size.
    RasterScale() = std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0.01f ? std::min(pixelsPerUnit, 16.0f) : 1.0f;
}

void InstallTextMeshes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The texture is looked up on each call instead of being captured once at installation.
    SetTextMeshBuilder({[](const Text& t, VertexHelper& vh) { BuildTextMesh(t, vh); },
                        [] { return GlyphAtlas::Default().texture(); }});
}

}  // namespace cove::render

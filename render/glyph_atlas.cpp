/*
 * Turns font glyphs into white texels with coverage in alpha and hands back where each one lies in
 * the shared texture. Get answers from a map when it can; otherwise Rasterise has FreeType render
 * the glyph, reserves a rectangle in the packer and copies the coverage in. When no rectangle is
 * free, Reset empties packer, pixels and map together and raises the generation, so a caller that
 * keeps slots must compare generations before using them again.
 */
#include "render/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cmath>

namespace cove::render {

// The context holds pointers into `nodes` and into itself, so neither may move or be resized after
// stbrp_init_target; the unique_ptr keeps the address fixed.
struct GlyphAtlas::Packer {
    stbrp_context context;
    std::vector<stbrp_node> nodes;
};

GlyphAtlas::GlyphAtlas(const FontSet& fonts, int side) : fonts_(fonts), side_(side) {
    texture_ = std::make_shared<Texture>("GlyphAtlas", side, side,
                                         std::vector<uint8_t>(static_cast<size_t>(side) * side * 4, 0));
    Reset();
}

GlyphAtlas::~GlyphAtlas() = default;

GlyphAtlas& GlyphAtlas::Default() {
    // Never destroyed, so it stays usable while other statics are torn down.
    static GlyphAtlas* atlas = new GlyphAtlas();
    return *atlas;
}

void GlyphAtlas::Reset() {
    packer_ = std::make_unique<Packer>();
    packer_->nodes.resize(static_cast<size_t>(side_));
    // With as many nodes as the atlas is wide, stb_rect_pack need not round widths up.
    stbrp_init_target(&packer_->context, side_, side_, packer_->nodes.data(), side_);
    std::fill(texture_->EditPixels().begin(), texture_->EditPixels().end(), 0);
    slots_.clear();
    ++generation_;
}

GlyphSlot GlyphAtlas::Get(int face, uint32_t glyph, int pixelSize, float outline) {
    // Widths snap to quarter pixels so that close values share a slot: 1.3 gives 5, drawn as 1.25.
    // The range is 0 to 63.75.
    auto outlineQuarters = static_cast<uint64_t>(std::clamp(std::lround(outline * 4), 0L, 255L));
    // Key bits from the top: 8 for face, 8 for outline, 16 for size, 32 for glyph.
    uint64_t key = (static_cast<uint64_t>(face & 0xFF) << 56) | (outlineQuarters << 48) |
                   (static_cast<uint64_t>(std::clamp(pixelSize, 1, 0xFFFF)) << 32) | glyph;
    if (auto it = slots_.find(key); it != slots_.end()) return it->second;
    GlyphSlot slot = Rasterise(face, glyph, pixelSize, static_cast<float>(outlineQuarters) / 4);
    // Inserted only after Rasterise, which may have cleared the map. Invalid slots are stored too,
    // so a glyph without pixels is not tried again until a reset.
    slots_.emplace(key, slot);
    return slot;
}

GlyphSlot GlyphAtlas::Rasterise(int faceIndex, uint32_t glyphIndex, int pixelSize, float outline) {
    GlyphSlot slot;
    auto face = static_cast<FT_Face>(fonts_.FreeTypeFace(faceIndex));
    if (!face || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return slot;
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return slot;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return slot;
    if (outline > 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Stroker stroker = nullptr;
        FT_Stroker_New(static_cast<FT_Library>(fonts_.FreeTypeLibrary()), &stroker);
        // The radius is 26.6 fixed point: 1.25 pixels become 80.
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(outline * 64), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
        FT_Stroker_Done(stroker);
    }
    // On success this frees the outline glyph and puts the bitmap glyph in its place; on failure
    // the old one is still ours to free.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(glyph);
        return slot;
    }
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bm = bitmapGlyph->bitmap;
    int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    // A glyph too big for an empty atlas is turned away here, so it cannot cause a pointless reset
    // and the retry below has room.
    if (w <= 0 || h <= 0 || w + 2 > side_ || h + 2 > side_) {
        FT_Done_Glyph(glyph);
        return slot;
    }
    stbrp_rect rect{};
    rect.w = w + 2;
    rect.h = h + 2;
    stbrp_pack_rects(&packer_->context, &rect, 1);
    if (!rect.was_packed) {
        Reset();
        stbrp_pack_rects(&packer_->context, &rect, 1);
    }
    std::vector<uint8_t>& px = texture_->EditPixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by pitch, which may exceed the width.
            uint8_t a = bm.buffer[y * bm.pitch + x];
            size_t at = (static_cast<size_t>(rect.y + 1 + y) * static_cast<size_t>(side_) +
                         static_cast<size_t>(rect.x + 1 + x)) * 4;
            px[at] = px[at + 1] = px[at + 2] = 255;
            px[at + 3] = a;
        }
    slot.valid = true;
    slot.left = static_cast<float>(bitmapGlyph->left);
    slot.top = static_cast<float>(bitmapGlyph->top);
    slot.width = static_cast<float>(w);
    slot.height = static_cast<float>(h);
    float s = static_cast<float>(side_);
    // The UVs leave out the one-texel margin: a 20 wide glyph packed at x 0 in a 1024 atlas spans
    // 1/1024 to 21/1024.
    slot.u0 = static_cast<float>(rect.x + 1) / s;
    slot.u1 = static_cast<float>(rect.x + 1 + w) / s;
    // Rows run top to bottom; UVs from the bottom.
    slot.v1 = 1 - static_cast<float>(rect.y + 1) / s;
    slot.v0 = 1 - static_cast<float>(rect.y + 1 + h) / s;
    FT_Done_Glyph(glyph);
    return slot;
}

}  // namespace cove::render

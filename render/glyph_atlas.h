#pragma once
// Rasterised glyphs packed into one texture (stb_rect_pack), white with the
// coverage as alpha (straight, as every texture). A glyph is rasterised the first time it
// is asked for at a size (and outline width); a full atlas starts over, so
// the meshes of the frame that filled it are built again next frame.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/texture.h"
#include "render/font_set.h"

namespace cove::render {

struct GlyphSlot {
    bool valid = false;  // false for glyphs without pixels (spaces)
    // The bitmap's placement from the pen position: left, and top above the baseline.
    float left = 0, top = 0;
    float width = 0, height = 0;
    // UVs in the atlas (origin bottom-left): xMin, yMin, xMax, yMax.
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class GlyphAtlas {
public:
    explicit GlyphAtlas(const FontSet& fonts = FontSet::Default(), int side = 1024);
    ~GlyphAtlas();

    // The process's atlas over the default fonts.
    static GlyphAtlas& Default();

    // `outline` > 0: the glyph's outer border, that many pixels wide (FreeType's stroker).
    GlyphSlot Get(int face, uint32_t glyph, int pixelSize, float outline = 0);
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    // Bumped when the atlas starts over (slots handed out before are gone).
    uint64_t generation() const { return generation_; }

private:
    struct Packer;
    GlyphSlot Rasterise(int face, uint32_t glyph, int pixelSize, float outline);
    void Reset();

    const FontSet& fonts_;
    int side_;
    std::shared_ptr<Texture> texture_;
    std::unique_ptr<Packer> packer_;
    std::unordered_map<uint64_t, GlyphSlot> slots_;
    uint64_t generation_ = 0;
};

}  // namespace cove::render

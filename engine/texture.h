#pragma once
// Engine image objects: a texture (RGBA pixels) and a sprite (a named
// rectangle of a texture). Built-in resources and the asset manager create
// them; scripts and widgets hold them through Ref or shared_ptr.
//
// A render texture is a texture that a camera draws into: it has a size but
// no pixels on the CPU side; its picture lives with the renderer, which
// starts it transparent and lets the frame's later draws sample it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace cove {

class Texture : public Object {
public:
    // Pixels are RGBA, 8 bits per channel, rows top to bottom; `pixels`
    // must hold width * height * 4 bytes (else an empty texture results).
    Texture(std::string name, int width, int height, std::vector<uint8_t> pixels);

    // The largest picture Decode accepts: 8192 on a side, 32 M pixels in all
    // (128 MB of RGBA), which holds the largest atlases a phone can draw.
    static constexpr int kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = int64_t{8192} * 4096;

    // Decodes PNG or JPEG bytes; nullptr (with a console error naming
    // `name`) when they are not a readable image.
    static std::shared_ptr<Texture> Decode(std::string_view bytes, std::string name);
    // A render texture of `width` x `height` pixels; nullptr (with a console
    // error) for a size outside 1..kMaxSide or above kMaxPixels.
    static std::shared_ptr<Texture> CreateRenderTexture(std::string name, int width, int height);

    // Whether cameras draw into it (its pixels() are then empty).
    bool isRenderTexture() const { return renderTexture_; }

    const std::string& name() const { return name_; }
    void SetName(std::string name);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // The pixels for changes in place (a glyph atlas, a capture; empty for a
    // render texture); each call bumps version(), so that a renderer uploads
    // them again.
    std::vector<uint8_t>& EditPixels() {
        ++version_;
        return pixels_;
    }
    uint64_t version() const { return version_; }
    // What the texture keeps alive outside any script heap (its pixels, or
    // for a render texture the renderer's picture of the same size).
    size_t NativeBytes() const;
    // The pixel at (x, y) from the top-left corner; transparent black outside
    // (and everywhere on a render texture, whose pixels the CPU never sees).
    Color GetPixel(int x, int y) const;

private:
    std::string name_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 0;
    bool renderTexture_ = false;
};

class Sprite : public Object {
public:
    // `rect` is in pixels of the texture, origin at its bottom-left corner;
    // pivot is normalised (0.5, 0.5 is the centre).
    Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot = {0.5f, 0.5f});

    // A sprite covering the whole texture, named like it.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture);

    const std::string& name() const { return name_; }
    void SetName(std::string name);
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    Rect rect() const { return rect_; }
    Vec2 pivot() const { return pivot_; }
    // The pivot in pixels from the rectangle's bottom-left corner.
    Vec2 pivotPixels() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }

    // The nine-slice borders in pixels: left, bottom, right, top (x, y, z, w).
    Vec4 border() const { return border_; }
    // Negative values become 0; a pair wider than the rectangle is kept (the
    // image mesh scales it down where it draws).
    void SetBorder(Vec4 border);
    bool HasBorder() const { return border_.x > 0 || border_.y > 0 || border_.z > 0 || border_.w > 0; }
    // Transparent margins trimmed when packing, in pixels (left, bottom, right, top).
    Vec4 padding() const { return padding_; }
    void SetPadding(Vec4 padding) { padding_ = padding; }
    // How many of the sprite's pixels make one scene unit (100 by default;
    // values <= 0 are refused and keep the old one).
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    void SetPixelsPerUnit(float ppu);

    // The rectangle's corners in the texture's UV space (0..1, origin
    // bottom-left): xMin, yMin, xMax, yMax. (0, 0, 0, 0) without a texture.
    Vec4 outerUV() const;
    // The same inside the borders: the centre cell of a nine-slice.
    Vec4 innerUV() const;
    // The sprite's size in scene units (rect / pixelsPerUnit).
    Vec2 UnitSize() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }
    // Its share of the texture's pixels (those of its rectangle), so that the
    // slices of one texture add up to the texture they keep alive.
    size_t NativeBytes() const;

private:
    std::string name_;
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    Vec2 pivot_;
    Vec4 border_;
    Vec4 padding_;
    float pixelsPerUnit_ = 100;
};

}  // namespace cove

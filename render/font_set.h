#pragma once
// The fonts texts are drawn with: a fallback chain of font files, chosen
// per character (the first face that has a glyph for it), shaped with
// HarfBuzz and rasterised with FreeType. The default chain is DejaVu Sans
// (Latin, Greek, Cyrillic), then WenQuanYi Micro Hei (CJK and the rest).
//
// Shaping needs no graphics API, so widgets and tests measure text through
// it without a renderer. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cove::render {

struct ShapedGlyph {
    int face = 0;             // index in the chain
    uint32_t glyph = 0;       // the face's glyph index
    uint32_t cluster = 0;     // the code point it starts at (index in the input)
    float advance = 0;        // pixels
    float xOffset = 0, yOffset = 0;
};

struct FontMetrics {
    float ascender = 0;   // pixels above the baseline
    float descender = 0;  // pixels below it (positive)
    float lineHeight = 0;
};

class FontSet {
public:
    FontSet();
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // The process's default chain, loaded on first use.
    static FontSet& Default();
    // The font files of the default chain, in order.
    static std::vector<std::string> DefaultFiles();

    // Loads the chain from font files (a collection's first face); false,
    // with the failing file in `error`, when one cannot be read.
    bool Load(const std::vector<std::string>& files, std::string* error = nullptr);
    size_t faceCount() const;

    // The face that draws `c`: the first with a glyph for it, else 0 (which
    // shows its missing-glyph box).
    int FaceFor(char32_t c) const;
    // Shapes code points [begin, end) of `text` at `pixelSize`, splitting it
    // into runs of one face each. Glyphs come in visual order (left to right).
    std::vector<ShapedGlyph> Shape(const std::u32string& text, size_t begin, size_t end, int pixelSize) const;
    // The first face's line metrics at `pixelSize`.
    FontMetrics Metrics(int pixelSize) const;

    // The FreeType face of a chain entry (for rasterising); FT_Face as void*
    // keeps FreeType's headers out of this one.
    void* FreeTypeFace(int face) const;
    void* FreeTypeLibrary() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cove::render

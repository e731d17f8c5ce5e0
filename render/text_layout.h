#pragma once
// Text layout without a graphics API: line breaking (at spaces, between CJK
// characters, inside words too long for a line, at "\n"), alignment in a
// rectangle, best fit, and measuring. The draw list uses it to place glyphs;
// widgets and tests use it to measure ("how many characters fit in this
// width", the preferred size).
//
// Coordinates: pixels of the font size, origin at the rectangle's
// bottom-left corner, y up; glyph positions are pen positions on the baseline.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/font_set.h"

namespace cove::render {

struct TextSettings {
    int fontSize = 14;
    float width = 0;   // the rectangle
    float height = 0;
    int alignment = 0;  // Text::Alignment: UpperLeft .. LowerRight
    bool wrap = true;   // break lines at the width
    bool truncate = true;  // drop lines below the rectangle
    float lineSpacing = 1;
    bool bestFit = false;
    int minSize = 10;
    int maxSize = 40;
};

struct PlacedGlyph {
    int face = 0;
    uint32_t glyph = 0;
    uint32_t character = 0;  // index of its code point in the text
    float x = 0, y = 0;      // pen position on the baseline
};

struct TextLine {
    uint32_t firstCharacter = 0;
    uint32_t endCharacter = 0;  // one past the last
    float width = 0;
    float baseline = 0;  // y of the baseline
};

struct TextLayoutResult {
    int fontSize = 0;  // the size used (best fit may change it)
    std::vector<PlacedGlyph> glyphs;
    std::vector<TextLine> lines;
    float ascender = 0, descender = 0;
    // The size the text needs (widest line; lines times line height).
    float preferredWidth = 0, preferredHeight = 0;
    // Code points shown (those on lines that fit).
    uint32_t charactersShown = 0;
    uint32_t characterCount = 0;
};

class TextLayout {
public:
    explicit TextLayout(const FontSet& fonts = FontSet::Default()) : fonts_(fonts) {}

    TextLayoutResult Layout(std::string_view utf8, const TextSettings& settings) const;
    // The width of the text on one line at `fontSize` ("\n" ends nothing here).
    float MeasureWidth(std::string_view utf8, int fontSize) const;
    // How many code points from the start fit on one line of `width`.
    size_t CharactersThatFit(std::string_view utf8, int fontSize, float width) const;

private:
    TextLayoutResult LayoutAt(const std::u32string& text, const TextSettings& settings, int size) const;
    const FontSet& fonts_;
};

}  // namespace cove::render

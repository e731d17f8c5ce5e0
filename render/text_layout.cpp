/*
 * Turns text into lines and glyph positions inside a rectangle. Layout decodes the UTF-8 and picks
 * the font size, by binary search when best fit is on, and LayoutAt does the work for one size.
 * LayoutAt shapes each paragraph once, has BreakParagraph cut it into lines by the advances, then
 * walks the shaped glyphs again to place them. Everything is indexed by code point of the whole
 * text, not by byte, which is what ties glyphs, lines and characters together.
 */
#include "render/text_layout.h"

#include <algorithm>

#include "base/utf8.h"

namespace cove::render {

namespace {

// Scripts without spaces between words: a line may break around any of their characters.
bool BreaksAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Per code point of [begin, end): its advance and the glyphs it starts.
struct ShapedRun {
    std::vector<float> advance;  // by code point, relative to begin
    std::vector<ShapedGlyph> glyphs;
};

// Clusters index the whole text, so `begin` is taken off: with begin 5, cluster 7 adds to
// advance[2]. Glyphs sharing a cluster add up, and a code point that starts no glyph, such as the
// second letter of a ligature, keeps 0.
ShapedRun ShapeRange(const FontSet& fonts, const std::u32string& text, size_t begin, size_t end, int size) {
    ShapedRun run;
    run.advance.assign(end - begin, 0);
    run.glyphs = fonts.Shape(text, begin, end, size);
    for (const ShapedGlyph& g : run.glyphs)
        if (g.cluster >= begin && g.cluster < end) run.advance[g.cluster - begin] += g.advance;
    return run;
}

struct Break {
    size_t begin, end;  // code points of the line, [begin, end)
    float width;
};

// Greedy lines of one paragraph [begin, end).
std::vector<Break> BreakParagraph(const std::u32string& text, size_t begin, size_t end,
                                  const std::vector<float>& adv, float width, bool wrap) {
    std::vector<Break> lines;
    size_t start = begin;
    // Each pass emits one line. With advances of 10 and a width of 50, "abc defg" overflows at "e"
    // (60), goes back to the space and gives "abc" of width 30, then "defg" of width 40.
    while (true) {
        float w = 0;
        size_t i = start, lastBreak = std::string::npos;
        float widthAtBreak = 0;
        for (; i < end; ++i) {
            if (i > start && text[i] != U' ' && (BreaksAnywhere(text[i]) || BreaksAnywhere(text[i - 1]))) {
                lastBreak = i - 1;  // a break before this character
                widthAtBreak = w;
            }
            float a = adv[i - begin];
            // The first character is taken even when it is too wide, so a narrow rectangle still
            // makes progress. Spaces never overflow; they may hang past the edge. The 0.01 absorbs
            // float rounding.
            if (wrap && i > start && w + a > width + 0.01f && text[i] != U' ') break;
            if (text[i] == U' ') {
                lastBreak = i;
                widthAtBreak = w;
            }
            w += a;
        }
        if (i >= end) {
            lines.push_back({start, end, w});
            return lines;
        }
        if (lastBreak != std::string::npos) {
            bool atSpace = text[lastBreak] == U' ';
            // A space is left out of the line it ends, while any other character before the break
            // stays on it.
            size_t lineEnd = atSpace ? lastBreak : lastBreak + 1;
            lines.push_back({start, lineEnd, widthAtBreak});
            start = lineEnd;
        } else {
            // A word too long for the line is cut where it overflows: "abcdefgh" with advances of
            // 10 and a width of 50 gives "abcde" and "fgh".
            lines.push_back({start, i, w});
            start = i;
        }
        while (start < end && text[start] == U' ') ++start;
        if (start >= end) return lines;
    }
}

}  // namespace

TextLayoutResult TextLayout::LayoutAt(const std::u32string& text, const TextSettings& s, int size) const {
    TextLayoutResult out;
    out.fontSize = size;
    out.characterCount = static_cast<uint32_t>(text.size());
    FontMetrics m = fonts_.Metrics(size);
    out.ascender = m.ascender;
    out.descender = m.descender;
    float lineHeight = m.lineHeight * s.lineSpacing;

    // Keeps the paragraph's index, not a pointer to its run, because `runs` may reallocate as it
    // grows.
    struct Pending {
        Break line;
        size_t paragraph;
    };
    std::vector<Pending> lines;
    std::vector<ShapedRun> runs;
    std::vector<size_t> paragraphStart;
    size_t p = 0;
    // Splits at "\n", which belongs to no line. Empty text still gives one empty line, and "a\n"
    // gives two, the second empty.
    while (true) {
        size_t nl = text.find(U'\n', p);
        size_t end = nl == std::u32string::npos ? text.size() : nl;
        runs.push_back(ShapeRange(fonts_, text, p, end, size));
        paragraphStart.push_back(p);
        auto breaks = BreakParagraph(text, p, end, runs.back().advance, s.width, s.wrap);
        for (const Break& b : breaks) lines.push_back({b, runs.size() - 1});
        if (end == text.size() && breaks.empty()) lines.push_back({{p, p, 0}, runs.size() - 1});
        if (nl == std::u32string::npos) break;
        p = nl + 1;
    }

    size_t shownLines = lines.size();
    if (s.truncate) {
        // A line shows when its whole height fits (the first always shows its top).
        size_t fit = lineHeight > 0 ? static_cast<size_t>((s.height + 0.01f) / lineHeight) : lines.size();
        shownLines = std::min(lines.size(), std::max<size_t>(fit, 0));
    }
    // Counts every line, also those truncated away. Best fit relies on this: measured from the
    // shown lines alone, an overlong text could seem to fit.
    out.preferredHeight = static_cast<float>(lines.size()) * lineHeight;
    for (const Pending& l : lines) out.preferredWidth = std::max(out.preferredWidth, l.line.width);

    float blockHeight = static_cast<float>(shownLines) * lineHeight;
    // The alignment is a 3x3 grid read row by row: 5 gives vertical 1 (middle) and horizontal 2
    // (right).
    int vertical = s.alignment / 3, horizontal = s.alignment % 3;
    // y grows upwards, so this is the block's upper edge: for a height of 100 and a block of 40 it
    // is 100, 70 or 40 for upper, middle and lower.
    float top = vertical == 0 ? s.height : vertical == 1 ? (s.height + blockHeight) / 2 : blockHeight;
    // The baseline sits within the line's height as the ascender within the font's.
    float ascentShare = m.ascender + m.descender > 0 ? m.ascender / (m.ascender + m.descender) : 0.8f;
    for (size_t li = 0; li < shownLines; ++li) {
        const Break& b = lines[li].line;
        const ShapedRun& run = runs[lines[li].paragraph];
        // With top 100, a line height of 24 and a share of 0.8, the first baseline is at 80.8 and
        // the second at 56.8.
        float baseline = top - static_cast<float>(li) * lineHeight - lineHeight * ascentShare;
        float x = horizontal == 0 ? 0 : horizontal == 1 ? (s.width - b.width) / 2 : s.width - b.width;
        out.lines.push_back({static_cast<uint32_t>(b.begin), static_cast<uint32_t>(b.end), b.width, baseline});
        for (const ShapedGlyph& g : run.glyphs) {
            // The run covers the whole paragraph, so glyphs of other lines, and spaces dropped at
            // a break, are passed over without moving the pen.
            if (g.cluster < b.begin || g.cluster >= b.end) continue;
            out.glyphs.push_back({g.face, g.glyph, g.cluster, x + g.xOffset, baseline + g.yOffset});
            x += g.advance;
        }
        // An end index into the text, so spaces and line breaks between shown lines count too.
        out.charactersShown = static_cast<uint32_t>(b.end);
    }
    return out;
}

TextLayoutResult TextLayout::Layout(std::string_view utf8Text, const TextSettings& s) const {
    std::u32string text = utf8::ToUtf32(utf8Text);
    if (!s.bestFit) return LayoutAt(text, s, std::max(1, s.fontSize));
    // Keeps 1 <= lo <= hi even when the sizes are zero or swapped. The smallest size is the result
    // if nothing larger fits.
    int lo = std::max(1, std::min(s.minSize, s.maxSize)), hi = std::max(lo, s.maxSize);
    auto fits = [&](const TextLayoutResult& r) {
        // Wrapped text is judged by height alone, since its width is handled by breaking lines.
        return r.preferredHeight <= s.height + 0.01f && (s.wrap || r.preferredWidth <= s.width + 0.01f);
    };
    TextLayoutResult best = LayoutAt(text, s, lo);
    while (lo < hi) {
        // Rounds up so that the range always shrinks: with lo 10 and hi 11, rounding down would
        // try 10 for ever. From 10 to 40 it tries 25, then 33 if that fits.
        int mid = (lo + hi + 1) / 2;
        TextLayoutResult r = LayoutAt(text, s, mid);
        if (fits(r)) {
            lo = mid;
            best = std::move(r);
        } else {
            hi = mid - 1;
        }
    }
    if (best.fontSize != lo) best = LayoutAt(text, s, lo);
    return best;
}

float TextLayout::MeasureWidth(std::string_view utf8Text, int fontSize) const {
    std::u32string text = utf8::ToUtf32(utf8Text);
    float w = 0;
    for (const ShapedGlyph& g : fonts_.Shape(text, 0, text.size(), fontSize)) w += g.advance;
    return w;
}

size_t TextLayout::CharactersThatFit(std::string_view utf8Text, int fontSize, float width) const {
    std::u32string text = utf8::ToUtf32(utf8Text);
    ShapedRun run = ShapeRange(fonts_, text, 0, text.size(), fontSize);
    float w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        w += run.advance[i];
        // A cluster's whole advance sits on its first code point, so the cut falls before a
        // ligature, not inside it. Advances of 10 and a width of 25 give 2.
        if (w > width + 0.01f) return i;
    }
    return text.size();
}

}  // namespace cove::render

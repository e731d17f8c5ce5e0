/*
 * Splits marked-up text into the characters to show and a colour for each code point.
 * ParseRichText scans once, keeping a stack of open colours, and asks ParseColorValue whether a
 * colour tag is valid; a tag it does not accept goes out as ordinary text.
 */
#include "render/rich_text.h"

#include <array>
#include <utility>

namespace cove::render {

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// Names match in lower case only, while hex digits may be in either case. One pair of surrounding
// double quotes is dropped first.
std::optional<Color> ParseColorValue(std::string_view v) {
    if (!v.empty() && v.front() == '"' && v.back() == '"' && v.size() >= 2) v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#' && (v.size() == 7 || v.size() == 9)) {
        float ch[4] = {1, 1, 1, 1};
        // Each pair of digits fills one channel: "#FF8000" gives 1, 128/255 and 0, and alpha keeps
        // its preset 1. With 9 characters a fourth round sets alpha.
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            int hi = Hex(v[i + 1]), lo = Hex(v[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Color{ch[0], ch[1], ch[2], ch[3]};
    }
    static const std::array<std::pair<std::string_view, Color>, 14> kNames{{
        {"red", {1, 0, 0, 1}},       {"green", {0, 0.5f, 0, 1}},     {"blue", {0, 0, 1, 1}},
        {"white", {1, 1, 1, 1}},     {"black", {0, 0, 0, 1}},        {"yellow", {1, 1, 0, 1}},
        {"cyan", {0, 1, 1, 1}},      {"magenta", {1, 0, 1, 1}},      {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}}, {"purple", {0.5f, 0, 0.5f, 1}},
        {"brown", {0.65f, 0.16f, 0.16f, 1}}, {"lime", {0, 1, 0, 1}},
    }};
    for (const auto& [name, color] : kNames)
        if (v == name) return color;
    return std::nullopt;
}

// For example, "a<color=red>b</color>" gives plain "ab" with colours none and red.
RichText ParseRichText(std::string_view text) {
    RichText out;
    std::vector<Color> colors;  // the open colour tags
    size_t i = 0;
    // A colour is added only at a code point's first byte, which keeps `color` in step with code
    // points, not bytes: a two-byte "é" gets one entry.
    auto emitByte = [&](char c) {
        out.plain.push_back(c);
        if (!IsContinuation(c))
            out.color.push_back(colors.empty() ? std::nullopt : std::optional<Color>(colors.back()));
    };
    while (i < text.size()) {
        if (text[i] == '<') {
            size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                bool known = true;
                if (tag.rfind("color=", 0) == 0) {
                    auto c = ParseColorValue(tag.substr(6));
                    if (c) colors.push_back(*c);
                    else known = false;
                } else if (tag == "/color") {
                    // A closing tag with no open colour is still swallowed.
                    if (!colors.empty()) colors.pop_back();
                } else if (!(tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" ||
                             (tag.rfind("size=", 0) == 0 && tag.size() > 5))) {
                    // "size=" with no value ends up here too, as its 5 characters fail the length
                    // test.
                    known = false;
                }
                if (known) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only the '<' of a rejected tag is emitted before scanning resumes, so in "a < b <b>" the
        // later <b> is still recognised.
        emitByte(text[i]);
        ++i;
    }
    return out;
}

}  // namespace cove::render

#pragma once
// A plain UTF-8 sanitizer to hold the runtime's decoders against: at each
// position it matches the bytes with every row of the table of well-formed
// byte sequences, copies a full match, and otherwise replaces the longest
// partial match (at least one byte) with one U+FFFD.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace cove::utf8_reference {

struct Range {
    uint8_t lo, hi;
};

struct WellFormed {
    int length;
    Range bytes[4];
};

inline constexpr WellFormed kWellFormed[] = {
    {1, {{0x00, 0x7F}}},
    {2, {{0xC2, 0xDF}, {0x80, 0xBF}}},
    {3, {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}},
    {3, {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

// How many bytes of text at i match the row from its start.
inline int Matched(std::string_view text, size_t i, const WellFormed& row) {
    int n = 0;
    while (n < row.length && i + n < text.size()) {
        const auto b = static_cast<uint8_t>(text[i + n]);
        if (b < row.bytes[n].lo || b > row.bytes[n].hi) break;
        ++n;
    }
    return n;
}

inline std::string Sanitize(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        int longest = 0;
        bool whole = false;
        for (const WellFormed& row : kWellFormed) {
            const int n = Matched(text, i, row);
            if (n == row.length) whole = true;
            longest = std::max(longest, n);
        }
        if (whole) {
            out.append(text.substr(i, static_cast<size_t>(longest)));
        } else {
            out += "\xEF\xBF\xBD";
            longest = std::max(longest, 1);
        }
        i += static_cast<size_t>(longest);
    }
    return out;
}

}  // namespace cove::utf8_reference

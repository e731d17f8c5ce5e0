#pragma once
// A plain UTF-8 sanitizer to hold the runtime's decoders against: at each
// position it matches the bytes with every row of the table of well-formed
// byte sequences, copies a full match, and otherwise replaces the longest
// partial match (at least one byte) with one U+FFFD.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

inline void Append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 or UTF-32 bytes (after the byte-order mark) in the given order:
// a surrogate pair is one code point; a lone surrogate, a value past
// U+10FFFF and bytes left over at the end are each U+FFFD.
inline std::string DecodeWide(std::string_view bytes, int unitBytes, bool bigEndian) {
    std::vector<uint32_t> units;
    for (size_t i = 0; i + unitBytes <= bytes.size(); i += unitBytes) {
        uint32_t v = 0;
        for (int k = 0; k < unitBytes; ++k) {
            const auto b = static_cast<uint8_t>(bytes[i + (bigEndian ? k : unitBytes - 1 - k)]);
            v = v << 8 | b;
        }
        units.push_back(v);
    }
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        if (unitBytes == 2 && u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            Append(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
            Append(out, 0xFFFD);
        } else {
            Append(out, u);
        }
    }
    if (bytes.size() % unitBytes) Append(out, 0xFFFD);
    return out;
}

// Bytes of a text file: the byte-order mark (UTF-8, UTF-32, then UTF-16,
// each in either order) picks the encoding; without one they are UTF-8.
inline std::string DecodeText(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.starts_with("\xEF\xBB\xBF"sv)) return Sanitize(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE\0\0"sv)) return DecodeWide(bytes.substr(4), 4, false);
    if (bytes.starts_with("\0\0\xFE\xFF"sv)) return DecodeWide(bytes.substr(4), 4, true);
    if (bytes.starts_with("\xFF\xFE"sv)) return DecodeWide(bytes.substr(2), 2, false);
    if (bytes.starts_with("\xFE\xFF"sv)) return DecodeWide(bytes.substr(2), 2, true);
    return Sanitize(bytes);
}

}  // namespace cove::utf8_reference

#include "base/text_escape.h"

namespace cove {

const char* LetterEscape(char16_t unit) {
    switch (unit) {
        case 0:
            return "\\0";
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        case '"':
            return "\\\"";
        case '\'':
            return "\\'";
        case '\\':
            return "\\\\";
        default:
            return nullptr;
    }
}

std::string EscapeText(std::string_view text) {
    // Replacing the backslash first and every other character once is the
    // same as one pass that escapes each of them where it stands.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        const char* escape = LetterEscape(static_cast<unsigned char>(c));
        if (escape)
            out += escape;
        else
            out += c;
    }
    return out;
}

bool IsUrlUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char c)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace cove

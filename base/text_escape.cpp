#include "base/text_escape.h"

namespace cove {

const char* LetterEscape(char16_t unit) {
    switch (unit) {
        case 0: return "\\0";
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\v': return "\\v";
        case '\f': return "\\f";
        case '\r': return "\\r";
        case '"': return "\\\"";
        case '\'': return "\\'";
        case '\\': return "\\\\";
        default: return nullptr;
    }
}

std::string EscapeText(std::string_view text) {
    // Replacing the backslash first and every other character once is the
    // same as one pass that escapes each of them where it stands.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        const char* escape = LetterEscape(static_cast<unsigned char>(c));
        if (escape) out += escape;
        else out += c;
    }
    return out;
}

}  // namespace cove

#include "widgets/ex_string.h"

#include "base/format.h"
#include "base/utf8.h"

namespace cove {

namespace {

// The single-character escapes shared by both functions, as (code, letter).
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

}  // namespace

std::string Ex_String::ToEscapeStr(std::string_view str) {
    // Replacing the backslash first and every other character once is the
    // same as one pass that escapes each of them where it stands.
    std::string out;
    out.reserve(str.size() + str.size() / 8);
    for (char c : str) {
        const char* escape = LetterEscape(static_cast<unsigned char>(c));
        if (escape) out += escape;
        else out += c;
    }
    return out;
}

std::string Ex_String::ToLiteralStr(std::string_view str) {
    std::string out;
    out.reserve(str.size());
    for (char16_t unit : utf8::ToUtf16(str)) {
        if (const char* escape = LetterEscape(unit)) out += escape;
        else if (unit >= 32 && unit <= 126) out += static_cast<char>(unit);
        else out += Format("\\u{0:x4}", static_cast<unsigned>(unit));
    }
    return out;
}

}  // namespace cove

#include "widgets/ex_string.h"

#include "base/format.h"
#include "base/text_escape.h"
#include "base/utf8.h"

namespace cove {

std::string Ex_String::ToEscapeStr(std::string_view str) { return EscapeText(str); }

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

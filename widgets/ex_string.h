#pragma once
// Text functions offered to the scripts: backslash escapes for texts that are
// sent inside quoted script or server text.
#include <string>
#include <string_view>

namespace cove {

class Ex_String {
public:
    // Backslash, single and double quote, line feed, tab, carriage return,
    // backspace, form feed, bell, vertical tab and NUL as backslash
    // sequences; every other byte (UTF-8 included) is kept.
    static std::string ToEscapeStr(std::string_view str);
    // A pure ASCII literal: the control codes 0 and 7-13 as their letter
    // escapes, quotes and backslash escaped, printable ASCII kept, and every
    // other UTF-16 code unit as "\u" and four lowercase hexadecimal digits.
    static std::string ToLiteralStr(std::string_view str);
};

}  // namespace cove

#pragma once
// Escapes for texts sent inside quoted script or server text, and the
// percent-encoding of URLs.
#include <string>
#include <string_view>

namespace cove {

// The letter escape of `unit` ("\\n", "\\\"", "\\0", ...), or nullptr when it
// has none: backslash, single and double quote, line feed, tab, carriage
// return, backspace, form feed, bell, vertical tab and NUL.
const char* LetterEscape(char16_t unit);

// Every byte that has a letter escape replaced by it; every other byte
// (UTF-8 included) is kept.
std::string EscapeText(std::string_view text);

// The characters a URL carries as they are: letters, digits, "-", ".", "_", "~".
bool IsUrlUnreserved(unsigned char c);

// Every byte for which `keep` is false written as "%" and two upper-case hex
// digits; the others as they are.
std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char c));

}  // namespace cove

#pragma once
// Text functions offered to the scripts: backslash escapes for texts that are
// sent inside quoted script or server text, file-name characters, digests,
// Base64, a reversible XOR and an e-mail check.
#include <optional>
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

    // 0-9, A-Z, a-z, full stop, slash, backslash and underscore.
    static bool IsValidCharInFilePath(char32_t t);
    // How many characters directly left of character position idx are valid
    // file-path characters; 0 for an empty text or idx <= 0. Positions count
    // characters, not bytes; an idx past the end counts from the end.
    static int IndexValidToLeft(std::string_view str, int idx);
    // The lowercase MD5 digest; none for an empty text.
    static std::optional<std::string> MD5String(std::string_view str);
    // The Base64 text decoded and read as UTF-8 (invalid sequences as
    // U+FFFD); none (with an error line) when it is not Base64.
    static std::optional<std::string> Base64ToString(std::string_view str);
    // Character i of the result is character i of str XOR character
    // (i mod key length) of strKey, on whole code points, so that applying it
    // twice with the same key gives the text back, UTF-8 included. Results
    // outside the Unicode range are written in the same 1-4 byte pattern and
    // read back by the next call. An empty key gives str unchanged.
    static std::string GetXOR(std::string_view str, std::string_view strKey);
    // Whether str matches ^[\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+$ (letters of
    // any script count as \w); the end anchor does not accept a final line feed.
    static bool EmailIsMatch(std::string_view str);
};

}  // namespace cove

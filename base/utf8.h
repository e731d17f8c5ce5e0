#pragma once
// Text encoding helpers. The runtime's texts are UTF-8 std::strings; these
// convert at the edges where files, digests or scripts see other forms.
#include <string>
#include <string_view>

namespace cove::utf8 {

// Bytes of a text file to UTF-8: a UTF-8, UTF-16 (LE/BE) or UTF-32 (LE/BE)
// byte-order mark selects the encoding and is dropped; without one the bytes
// are read as UTF-8. Invalid sequences become U+FFFD.
std::string DecodeText(std::string_view bytes);

// UTF-8 with every invalid sequence (each maximal invalid part) as U+FFFD.
std::string Sanitize(std::string_view text);
bool IsValid(std::string_view text);

std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(std::u16string_view text);  // lone surrogates become U+FFFD
std::u32string ToUtf32(std::string_view text);
std::string FromCodePoint(char32_t cp);
// Appends cp (below 0x200000) in UTF-8's one-to-four-byte pattern without
// Unicode's range checks: surrogate values and values past U+10FFFF are
// written as they are, for texts that carry such values on purpose.
void AppendPattern(std::string& out, char32_t cp);

// The text's length in UTF-16 code units (the length scripts and the servers
// count in).
size_t Utf16Length(std::string_view text);

// ASCII re-encoding: every character outside ASCII becomes one "?", a
// character outside the Basic Multilingual Plane too (its two UTF-16 units
// are replaced as one pair).
std::string ToAsciiLossy(std::string_view text);

}  // namespace cove::utf8

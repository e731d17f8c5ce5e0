#pragma once
// ASCII case helpers for names, keys and extensions: only A-Z and a-z change
// or match across case; every other byte (UTF-8 included) stays itself.
#include <string>
#include <string_view>

namespace cove {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
std::string AsciiLower(std::string_view text);
// Equal apart from the case of ASCII letters.
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace cove

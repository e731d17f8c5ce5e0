#pragma once
// Small text helpers shared by the subsystems.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cove {

// The parts between each `sep`, empty ones kept: n separators give n + 1
// parts, and the empty text gives one empty part.
std::vector<std::string> SplitText(std::string_view text, char sep);

// Two lowercase hexadecimal digits per byte.
std::string LowerHex(const unsigned char* bytes, size_t length);

// Writes `"key": "value"` into an open JSON object through a RapidJSON-style
// writer (Key and String taking a pointer and a length); the texts may hold
// any bytes, NULs included.
template <typename Writer>
void JsonStringMember(Writer& w, std::string_view key, std::string_view value) {
    w.Key(key.data(), static_cast<unsigned>(key.size()));
    w.String(value.data(), static_cast<unsigned>(value.size()));
}

}  // namespace cove

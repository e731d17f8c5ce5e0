#pragma once
// Base64 with the standard alphabet and padding, as the ciphers carry their
// texts.
#include <optional>
#include <string>
#include <string_view>

namespace cove::base64 {

std::string Encode(std::string_view bytes);

// Whitespace between the groups is skipped (files that carry a cipher text may
// end in a line break); any other character out of place fails with none.
std::optional<std::string> Decode(std::string_view text);

}  // namespace cove::base64

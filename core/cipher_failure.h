#pragma once
// The failure form of the cipher operations: the reason goes to the caller's
// error text (when it asked for one) and the result is none.
#include <optional>
#include <string>

namespace cove {

template <typename T = std::string>
std::optional<T> CipherFailure(std::string* error, const char* reason) {
    if (error) *error = reason;
    return std::nullopt;
}

}  // namespace cove

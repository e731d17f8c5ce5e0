#pragma once
// The script-facing outcome of installing a cipher key: true, or false and
// the reason (reasons never hold key material).
#include <optional>
#include <string>
#include <tuple>

namespace cove::detail {

using KeyOutcome = std::tuple<bool, std::optional<std::string>>;

inline KeyOutcome KeyInstalled(bool ok, std::string reason) {
    if (ok) return {true, std::nullopt};
    return {false, std::move(reason)};
}

}  // namespace cove::detail

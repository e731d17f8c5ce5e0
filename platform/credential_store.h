#pragma once
// Protected storage for passwords and sign-in tokens. Values are kept
// encrypted at rest and are never logged by the store.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cove {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // True when the value is stored durably.
    virtual bool Store(std::string_view key, std::string_view secret) = 0;
    virtual std::optional<std::string> Load(std::string_view key) const = 0;
    virtual bool Remove(std::string_view key) = 0;
    virtual bool Clear() = 0;
    virtual std::vector<std::string> Keys() const = 0;
};

}  // namespace cove

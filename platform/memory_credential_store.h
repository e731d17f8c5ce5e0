#pragma once
// A credential store in memory (tests, and the null object).
#include <map>
#include <string>

#include "platform/credential_store.h"

namespace cove {

class MemoryCredentialStore : public CredentialStore {
public:
    bool Store(std::string_view key, std::string_view secret) override;
    std::optional<std::string> Load(std::string_view key) const override;
    bool Remove(std::string_view key) override;
    bool Clear() override;
    std::vector<std::string> Keys() const override;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace cove

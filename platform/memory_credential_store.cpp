#include "platform/memory_credential_store.h"

namespace cove {

bool MemoryCredentialStore::Store(std::string_view key, std::string_view secret) {
    values_.insert_or_assign(std::string(key), std::string(secret));
    return true;
}

std::optional<std::string> MemoryCredentialStore::Load(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool MemoryCredentialStore::Remove(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return true;
}

bool MemoryCredentialStore::Clear() {
    values_.clear();
    return true;
}

std::vector<std::string> MemoryCredentialStore::Keys() const {
    std::vector<std::string> keys;
    for (auto& [k, v] : values_) keys.push_back(k);
    return keys;
}

}  // namespace cove

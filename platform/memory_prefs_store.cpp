#include "platform/memory_prefs_store.h"

namespace cove {

bool MemoryPrefsStore::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

int64_t MemoryPrefsStore::GetInt(std::string_view key, int64_t fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    auto* v = std::get_if<int64_t>(&it->second);
    return v ? *v : fallback;
}

std::string MemoryPrefsStore::GetString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(fallback);
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(fallback);
}

bool MemoryPrefsStore::SetInt(std::string_view key, int64_t value) {
    values_.insert_or_assign(std::string(key), value);
    return true;
}

bool MemoryPrefsStore::SetString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
    return true;
}

bool MemoryPrefsStore::DeleteKey(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return true;
}

bool MemoryPrefsStore::DeleteAll() {
    values_.clear();
    return true;
}

}  // namespace cove

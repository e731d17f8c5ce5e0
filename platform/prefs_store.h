#pragma once
// The key-value preferences store: integers and texts by key. An integer and
// a text stored under the same key replace each other (one value per key).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cove {

class PrefsStore {
public:
    virtual ~PrefsStore() = default;

    virtual bool HasKey(std::string_view key) const = 0;
    // The value, or `fallback` when the key is missing or holds the other kind.
    virtual int64_t GetInt(std::string_view key, int64_t fallback = 0) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view fallback = {}) const = 0;
    // Both setters are durable when they return true.
    virtual bool SetInt(std::string_view key, int64_t value) = 0;
    virtual bool SetString(std::string_view key, std::string_view value) = 0;
    virtual bool DeleteKey(std::string_view key) = 0;
    virtual bool DeleteAll() = 0;
    // Every write is already durable; kept for callers written against stores
    // that batch.
    virtual void Save() {}
};

}  // namespace cove

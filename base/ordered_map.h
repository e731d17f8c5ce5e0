#pragma once
// The parameters of a game request: text keys and values in insertion order.
// Writing a key that is already present replaces its value in place, so the
// wire encodings list the keys in the order they were first written.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cove::net {

class ParamMap {
public:
    using Entry = std::pair<std::string, std::string>;

    ParamMap() = default;
    ParamMap(std::initializer_list<Entry> entries) {
        for (const auto& [key, value] : entries) Set(key, value);
    }

    void Set(std::string_view key, std::string value) {
        if (std::string* existing = Find(key)) {
            *existing = std::move(value);
        } else {
            entries_.emplace_back(std::string(key), std::move(value));
        }
    }
    std::string* Find(std::string_view key) {
        for (auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    const std::string* Find(std::string_view key) const { return const_cast<ParamMap*>(this)->Find(key); }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // The value, or empty text when the key is missing.
    std::string Get(std::string_view key) const {
        const std::string* value = Find(key);
        return value ? *value : std::string();
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace cove::net

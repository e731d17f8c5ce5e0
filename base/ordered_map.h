#pragma once
// A map from text keys to values in insertion order. Writing a key that is
// already present replaces its value in place, so walks (and the wire
// encodings of request parameters) list the keys in the order they were
// first written. Lookups are linear: these maps hold a handful of entries.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cove {

template <typename T>
class OrderedMap {
public:
    using Entry = std::pair<std::string, T>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const auto& [key, value] : entries) Set(key, value);
    }

    void Set(std::string_view key, T value) {
        if (T* existing = Find(key)) {
            *existing = std::move(value);
        } else {
            entries_.emplace_back(std::string(key), std::move(value));
        }
    }
    T* Find(std::string_view key) {
        for (auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    const T* Find(std::string_view key) const { return const_cast<OrderedMap*>(this)->Find(key); }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // The value, or a default one when the key is missing.
    T Get(std::string_view key) const {
        const T* value = Find(key);
        return value ? *value : T();
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

namespace net {
// The parameters of a game request: text keys and values.
using ParamMap = OrderedMap<std::string>;
}  // namespace net

}  // namespace cove

#pragma once
// A map from a first key to maps from a second key to values. It is a map of
// maps itself, so every operation of the outer map is at hand; the additions
// look through both levels without creating anything.
#include <unordered_map>
#include <utility>

namespace cove {

template <typename K1, typename K2, typename V>
class MultiKeyDictionary : public std::unordered_map<K1, std::unordered_map<K2, V>> {
public:
    using Inner = std::unordered_map<K2, V>;
    using Outer = std::unordered_map<K1, Inner>;
    using Outer::Outer;

    // `this[key]`: the inner map of `key`, created empty and kept on first
    // access (the outer map's operator[]).
    using Outer::operator[];

    bool ContainsKey(const K1& key1, const K2& key2) const { return TryGetValue(key1, key2) != nullptr; }

    // The value under both keys, or null; creates nothing.
    const V* TryGetValue(const K1& key1, const K2& key2) const {
        auto outer = this->find(key1);
        if (outer == this->end()) return nullptr;
        auto inner = outer->second.find(key2);
        return inner == outer->second.end() ? nullptr : &inner->second;
    }
    V* TryGetValue(const K1& key1, const K2& key2) {
        return const_cast<V*>(std::as_const(*this).TryGetValue(key1, key2));
    }
};

}  // namespace cove

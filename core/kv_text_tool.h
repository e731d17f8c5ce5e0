#pragma once
// The plain key-value text format (one "key = value" per line) and its table:
// the run settings, the resource version lists (relative path -> digest) and
// the storage information file.
//
// Reading: CR LF counts as LF, a lone CR does not break a line; empty lines
// are skipped; a line is split at "=", key and value are trimmed of white
// space and anything after a second "=" is dropped. A line without "=" or a
// repeated key is printed as a console error and skipped; the parse goes on.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"

namespace cove {

class KVTextTool {
public:
    using Pair = std::pair<std::string, std::string>;
    using PairList = std::vector<Pair>;

    // Text keys to text values, unique and compared exactly, kept in
    // insertion order: a replaced value keeps its place, a new key goes to
    // the end. Lookups are hashed. All texts live in one arena, so that a
    // parse of a long list allocates a handful of times, not per line.
    class Table {
    public:
        // A view of one entry, valid until the table next changes.
        struct Entry {
            std::string_view key;
            std::string_view value;
        };

    private:
        struct Slot {
            size_t keyOffset = 0;
            size_t valueOffset = 0;
            uint32_t keyLength = 0;
            uint32_t valueLength = 0;
            size_t hash = 0;
            bool alive = true;
        };

    public:
        class const_iterator {
        public:
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using reference = Entry;
            // Entries are produced by value: a forward range, but only an
            // input iterator by the older rules.
            using iterator_category = std::input_iterator_tag;
            using iterator_concept = std::forward_iterator_tag;
            struct pointer {
                Entry entry;
                const Entry* operator->() const { return &entry; }
            };

            const_iterator() = default;
            Entry operator*() const { return table_->View(table_->slots_[index_]); }
            pointer operator->() const { return pointer{**this}; }
            const_iterator& operator++() {
                ++index_;
                SkipDead();
                return *this;
            }
            const_iterator operator++(int) {
                const_iterator old = *this;
                ++*this;
                return old;
            }
            bool operator==(const const_iterator& other) const { return index_ == other.index_; }

        private:
            friend class Table;
            const_iterator(const Table* table, size_t index) : table_(table), index_(index) { SkipDead(); }
            void SkipDead() {
                while (index_ < table_->slots_.size() && !table_->slots_[index_].alive) ++index_;
            }
            const Table* table_ = nullptr;
            size_t index_ = 0;
        };

        size_t size() const { return slots_.size() - dead_; }
        bool empty() const { return size() == 0; }
        const_iterator begin() const { return const_iterator(this, 0); }
        const_iterator end() const { return const_iterator(this, slots_.size()); }

        // The value (a view valid until the table changes), or none.
        std::optional<std::string_view> Find(std::string_view key) const;
        bool Contains(std::string_view key) const { return Find(key).has_value(); }
        // Replaces the value in place, or appends the key.
        void Set(std::string_view key, std::string_view value);
        // Appends the key; false (and nothing changed) when it exists.
        bool Insert(std::string_view key, std::string_view value);
        bool Erase(std::string_view key);
        void Clear();
        // Room for `count` entries holding `textBytes` bytes of keys and values.
        void Reserve(size_t count, size_t textBytes = 0);

    private:
        static constexpr uint32_t kEmpty = UINT32_MAX;
        // A slot index and the hash's high bits, which settle most probes
        // without touching the slot.
        struct Bucket {
            uint32_t index = kEmpty;
            uint32_t tag = 0;
        };

        Entry View(const Slot& slot) const {
            return Entry{std::string_view(arena_.data() + slot.keyOffset, slot.keyLength),
                         std::string_view(arena_.data() + slot.valueOffset, slot.valueLength)};
        }
        size_t FindBucket(std::string_view key, size_t hash) const;  // the bucket, or npos
        void Append(std::string_view key, std::string_view value, size_t hash);
        size_t Store(std::string_view text);  // appends to the arena, returns the offset
        bool InArena(std::string_view text) const;
        void Rebuild(size_t bucketCount);
        void CompactArena();
        void EraseBucket(size_t bucket);

        std::vector<Slot> slots_;
        std::vector<Bucket> buckets_;  // open addressing, linear probing
        std::string arena_;
        size_t dead_ = 0;
        size_t garbage_ = 0;  // arena bytes no live entry uses
    };

    KVTextTool() = default;
    explicit KVTextTool(std::string_view text);

    // Clears the table and parses `text`. False for an empty text (the table
    // stays empty), otherwise true, even when lines were bad.
    bool ReadKVByText(std::string_view text);
    void Clear();
    // The live table itself.
    Table& GetDict() { return m_DictKV; }
    const Table& GetDict() const { return m_DictKV; }

    void UpdateKV(std::string_view k, std::string_view v);
    // Inserts `k`; an existing key keeps its value and is printed as an error.
    bool AddKV(std::string_view k, std::string_view v);
    bool Remove(std::string_view key);
    // The value, or the empty text when the key is absent.
    std::string GetValue(std::string_view key) const;
    bool HasKey(std::string_view key) const;
    bool HasValue(std::string_view value) const;
    // -1 for an empty or absent value; 0 for one that is not a decimal int.
    int ReadInt(std::string_view key) const;

    // Append all keys / values in table order; a null list does nothing.
    void GetKeys(std::vector<std::string>* tList) const;
    void GetValues(std::vector<std::string>* tList) const;
    std::vector<std::string> GetKeyListNew() const;
    std::vector<std::string> GetValueListNew() const;

    // -2 when either text is empty, 0 when equal, -1 otherwise.
    static int Compare(std::string_view a, std::string_view b);

    // The entries that differ from `compare`, each with `compare`'s value
    // (empty when `compare` lacks the key): first this table's differing keys
    // in order, then the keys only `compare` has. An entry empty on both sides
    // counts as different. None when nothing differs or `compare` is null.
    std::optional<PairList> GetDiffValueList(const KVTextTool* compare) const;
    std::optional<PairList> GetDiffValueList(const KVTextTool& compare) const {
        return GetDiffValueList(&compare);
    }

    // One "key = value\n" per entry; sorted by key (ordinal) when `isPretty`.
    std::string GetPrettyText(bool isPretty) const;

    // A format lookup: the key's value (or the trimmed key itself when it has
    // none) formatted with `args`. When the count of "{" differs from the
    // number of arguments, prints a mismatch error and returns the format.
    std::string Get(std::string_view key, std::span<const FormatArg> args) const;
    std::string Get(std::string_view key, std::initializer_list<FormatArg> args) const {
        return Get(key, std::span<const FormatArg>(args.begin(), args.size()));
    }

    // The number of times `ch` occurs in `str` (it counts, despite the name).
    static int indexOfChar(std::string_view str, char ch);

    // White space as the key-value format trims it (ASCII and Unicode spaces).
    static std::string_view Trim(std::string_view text);

private:
    void ParseLine(std::string_view line, int number);

    Table m_DictKV;
};

}  // namespace cove

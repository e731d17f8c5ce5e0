#include "core/kv_text_tool.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "base/console.h"

namespace cove {
namespace {

constexpr size_t npos = static_cast<size_t>(-1);

size_t HashKey(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// Bucket positions use the low bits of the hash; the tag keeps the high ones.
uint32_t HashTag(size_t hash) {
    return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32);
}

bool IsAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the UTF-8 white-space character `s` starts with (0 for none):
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and
// U+3000 beside the ASCII ones.
size_t SpaceLength(std::string_view s) {
    auto at = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    if (s.empty()) return 0;
    if (IsAsciiSpace(at(0))) return 1;
    if (at(0) == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
    if (at(0) == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
    if (at(0) == 0xE2 && at(1) == 0x80 &&
        (at(2) <= 0x8A || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF) && at(2) >= 0x80)
        return 3;
    if (at(0) == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
    if (at(0) == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
    return 0;
}

// The same for the white-space character `s` ends with.
size_t TrailingSpaceLength(std::string_view s) {
    if (s.empty()) return 0;
    if (IsAsciiSpace(static_cast<unsigned char>(s.back()))) return 1;
    for (size_t n : {size_t{2}, size_t{3}}) {
        if (s.size() >= n && SpaceLength(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

// False for the bytes that can neither be nor end a white-space character.
inline bool MayBeSpace(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || IsAsciiSpace(u);
}

size_t CountLines(std::string_view text) {
    size_t lines = 1;
    for (const char* p = text.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p))); ++p)
        ++lines;
    return lines;
}

// Every piece of a line between "=" signs, up to the second one.
struct LineParts {
    std::string_view key;
    std::string_view value;
};

std::optional<LineParts> SplitAtEquals(std::string_view line) {
    size_t first = line.find('=');
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(first + 1);
    size_t second = rest.find('=');
    return LineParts{line.substr(0, first), rest.substr(0, second)};
}

// A decimal int with optional surrounding white space and one leading sign.
std::optional<int> ParseDecimalInt(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t{INT_MAX} + 1) return std::nullopt;
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

// --- Table ---

size_t KVTextTool::Table::FindBucket(std::string_view key, size_t hash) const {
    if (buckets_.empty()) return npos;
    size_t mask = buckets_.size() - 1;
    uint32_t tag = HashTag(hash);
    for (size_t b = hash & mask;; b = (b + 1) & mask) {
        const Bucket& bucket = buckets_[b];
        if (bucket.index == kEmpty) return npos;
        if (bucket.tag != tag) continue;
        const Slot& slot = slots_[bucket.index];
        if (slot.hash == hash && View(slot).key == key) return b;
    }
}

std::optional<std::string_view> KVTextTool::Table::Find(std::string_view key) const {
    size_t b = FindBucket(key, HashKey(key));
    if (b == npos) return std::nullopt;
    return View(slots_[buckets_[b].index]).value;
}

bool KVTextTool::Table::InArena(std::string_view text) const {
    auto p = reinterpret_cast<uintptr_t>(text.data());
    auto base = reinterpret_cast<uintptr_t>(arena_.data());
    return !text.empty() && p >= base && p < base + arena_.size();
}

size_t KVTextTool::Table::Store(std::string_view text) {
    size_t offset = arena_.size();
    arena_.append(text);
    return offset;
}

void KVTextTool::Table::Set(std::string_view key, std::string_view value) {
    size_t hash = HashKey(key);
    size_t b = FindBucket(key, hash);
    if (b == npos) {
        Append(key, value, hash);
        return;
    }
    Slot& slot = slots_[buckets_[b].index];
    if (value.size() <= slot.valueLength) {
        // memmove: `value` may be a view of this very arena.
        std::memmove(arena_.data() + slot.valueOffset, value.data(), value.size());
        garbage_ += slot.valueLength - value.size();
    } else {
        std::string copy(value);  // appending may move the arena under `value`
        garbage_ += slot.valueLength;
        slot.valueOffset = Store(copy);
    }
    slot.valueLength = static_cast<uint32_t>(value.size());
    if (garbage_ > 4096 && garbage_ > arena_.size() / 2) CompactArena();
}

bool KVTextTool::Table::Insert(std::string_view key, std::string_view value) {
    size_t hash = HashKey(key);
    if (FindBucket(key, hash) != npos) return false;
    Append(key, value, hash);
    return true;
}

void KVTextTool::Table::Append(std::string_view key, std::string_view value, size_t hash) {
    std::string keyCopy, valueCopy;
    if (InArena(key)) key = keyCopy.assign(key);
    if (InArena(value)) value = valueCopy.assign(value);
    // At most half the buckets in use keeps the probe runs short.
    if ((slots_.size() + 1) * 2 > buckets_.size()) Rebuild(std::max<size_t>(16, (size() + 1) * 4));
    size_t mask = buckets_.size() - 1;
    size_t b = hash & mask;
    while (buckets_[b].index != kEmpty) b = (b + 1) & mask;
    buckets_[b] = Bucket{static_cast<uint32_t>(slots_.size()), HashTag(hash)};
    Slot slot;
    slot.keyOffset = Store(key);
    slot.keyLength = static_cast<uint32_t>(key.size());
    slot.valueOffset = Store(value);
    slot.valueLength = static_cast<uint32_t>(value.size());
    slot.hash = hash;
    slots_.push_back(slot);
}

bool KVTextTool::Table::Erase(std::string_view key) {
    size_t b = FindBucket(key, HashKey(key));
    if (b == npos) return false;
    Slot& slot = slots_[buckets_[b].index];
    slot.alive = false;
    garbage_ += slot.keyLength + slot.valueLength;
    ++dead_;
    EraseBucket(b);
    if (dead_ > 32 && dead_ > size()) Rebuild(buckets_.size());
    return true;
}

// Backward-shift deletion: moves later members of the probe run into the
// hole so that lookups never stop early at it.
void KVTextTool::Table::EraseBucket(size_t hole) {
    size_t mask = buckets_.size() - 1;
    buckets_[hole] = Bucket{};
    for (size_t b = (hole + 1) & mask; buckets_[b].index != kEmpty; b = (b + 1) & mask) {
        size_t home = slots_[buckets_[b].index].hash & mask;
        bool homeAfterHole = hole <= b ? (home > hole && home <= b) : (home > hole || home <= b);
        if (homeAfterHole) continue;
        buckets_[hole] = buckets_[b];
        buckets_[b] = Bucket{};
        hole = b;
    }
}

// Drops dead slots and re-indexes into `bucketCount` (rounded up to a power
// of two) buckets.
void KVTextTool::Table::Rebuild(size_t bucketCount) {
    if (dead_ > 0) {
        std::erase_if(slots_, [](const Slot& s) { return !s.alive; });
        dead_ = 0;
        CompactArena();
    }
    size_t count = 16;
    while (count < bucketCount || count < slots_.size() * 2) count *= 2;
    buckets_.assign(count, Bucket{});
    size_t mask = count - 1;
    for (size_t i = 0; i < slots_.size(); ++i) {
        size_t b = slots_[i].hash & mask;
        while (buckets_[b].index != kEmpty) b = (b + 1) & mask;
        buckets_[b] = Bucket{static_cast<uint32_t>(i), HashTag(slots_[i].hash)};
    }
}

// Copies the live texts into a fresh arena, in slot order.
void KVTextTool::Table::CompactArena() {
    std::string fresh;
    fresh.reserve(arena_.size() - garbage_);
    for (Slot& slot : slots_) {
        if (!slot.alive) continue;
        Entry e = View(slot);
        slot.keyOffset = fresh.size();
        fresh.append(e.key);
        slot.valueOffset = fresh.size();
        fresh.append(e.value);
    }
    arena_.swap(fresh);
    garbage_ = 0;
}

void KVTextTool::Table::Clear() {
    slots_.clear();
    buckets_.clear();
    arena_.clear();
    dead_ = 0;
    garbage_ = 0;
}

void KVTextTool::Table::Reserve(size_t count, size_t textBytes) {
    slots_.reserve(count);
    arena_.reserve(textBytes);
    if (count * 2 > buckets_.size()) Rebuild(count * 2);
}

// --- Parsing ---

KVTextTool::KVTextTool(std::string_view text) {
    ReadKVByText(text);
}

bool KVTextTool::ReadKVByText(std::string_view text) {
    m_DictKV.Clear();
    if (text.empty()) return false;
    m_DictKV.Reserve(CountLines(text), text.size());
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        bool lastLine = end == std::string_view::npos;
        std::string_view line = text.substr(start, lastLine ? std::string_view::npos : end - start);
        // Only a CR directly before the LF belongs to the line break.
        if (!lastLine && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) ParseLine(line, number);
        if (lastLine) break;
        start = end + 1;
        ++number;
    }
    return true;
}

void KVTextTool::ParseLine(std::string_view line, int number) {
    auto parts = SplitAtEquals(line);
    if (!parts) {
        Console::Error("###### KVTextData Err KV in line : " + std::to_string(number) +
                       " str : " + std::string(line));
        return;
    }
    if (!m_DictKV.Insert(Trim(parts->key), Trim(parts->value)))
        Console::Error("###### KVTextData Same KV in line : " + std::to_string(number) +
                       " str : " + std::string(line));
}

std::string_view KVTextTool::Trim(std::string_view text) {
    while (!text.empty() && MayBeSpace(text.front())) {
        size_t n = SpaceLength(text);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    while (!text.empty() && MayBeSpace(text.back())) {
        size_t n = TrailingSpaceLength(text);
        if (n == 0) break;
        text.remove_suffix(n);
    }
    return text;
}

// --- Table operations ---

void KVTextTool::Clear() {
    m_DictKV.Clear();
}

void KVTextTool::UpdateKV(std::string_view k, std::string_view v) {
    m_DictKV.Set(k, v);
}

bool KVTextTool::AddKV(std::string_view k, std::string_view v) {
    if (m_DictKV.Insert(k, v)) return true;
    Console::Error("###### KVTextTool addKV err: An item with the same key has already been added. k : " +
                   std::string(k) + " v : " + std::string(v));
    return false;
}

bool KVTextTool::Remove(std::string_view key) {
    return m_DictKV.Erase(key);
}

std::string KVTextTool::GetValue(std::string_view key) const {
    return std::string(m_DictKV.Find(key).value_or(std::string_view{}));
}

bool KVTextTool::HasKey(std::string_view key) const {
    return m_DictKV.Contains(key);
}

bool KVTextTool::HasValue(std::string_view value) const {
    return std::any_of(m_DictKV.begin(), m_DictKV.end(),
                       [&](const Table::Entry& e) { return e.value == value; });
}

int KVTextTool::ReadInt(std::string_view key) const {
    auto value = m_DictKV.Find(key);
    if (!value || value->empty()) return -1;
    return ParseDecimalInt(*value).value_or(0);
}

void KVTextTool::GetKeys(std::vector<std::string>* tList) const {
    if (!tList) return;
    for (const auto& e : m_DictKV) tList->emplace_back(e.key);
}

void KVTextTool::GetValues(std::vector<std::string>* tList) const {
    if (!tList) return;
    for (const auto& e : m_DictKV) tList->emplace_back(e.value);
}

std::vector<std::string> KVTextTool::GetKeyListNew() const {
    std::vector<std::string> list;
    list.reserve(m_DictKV.size());
    GetKeys(&list);
    return list;
}

std::vector<std::string> KVTextTool::GetValueListNew() const {
    std::vector<std::string> list;
    list.reserve(m_DictKV.size());
    GetValues(&list);
    return list;
}

int KVTextTool::Compare(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return -2;
    return a == b ? 0 : -1;
}

std::optional<KVTextTool::PairList> KVTextTool::GetDiffValueList(const KVTextTool* compare) const {
    if (!compare) return std::nullopt;
    PairList result;
    for (const auto& mine : m_DictKV) {
        std::string theirs = compare->GetValue(mine.key);
        if (Compare(theirs, mine.value) != 0) result.emplace_back(mine.key, std::move(theirs));
    }
    // A key both tables hold was settled above, either way; what remains are
    // the keys only `compare` has, and against the empty text they always
    // differ.
    for (const auto& theirs : compare->m_DictKV) {
        if (!m_DictKV.Contains(theirs.key)) result.emplace_back(theirs.key, theirs.value);
    }
    if (result.empty()) return std::nullopt;
    return result;
}

std::string KVTextTool::GetPrettyText(bool isPretty) const {
    std::vector<Table::Entry> entries(m_DictKV.begin(), m_DictKV.end());
    size_t length = 0;
    for (const auto& e : entries) length += e.key.size() + e.value.size() + 4;
    if (isPretty) {
        std::sort(entries.begin(), entries.end(),
                  [](const Table::Entry& a, const Table::Entry& b) { return a.key < b.key; });
    }
    std::string text;
    text.reserve(length);
    for (const auto& e : entries) {
        text += e.key;
        text += " = ";
        text += e.value;
        text += '\n';
    }
    return text;
}

std::string KVTextTool::Get(std::string_view key, std::span<const FormatArg> args) const {
    if (key.empty()) return {};
    std::string_view trimmed = Trim(key);
    auto value = m_DictKV.Find(trimmed);
    std::string format(value && !value->empty() ? *value : trimmed);
    if (static_cast<size_t>(indexOfChar(format, '{')) == args.size()) return FormatList(format, args);
    Console::Error(Format("多语言参数不匹配 key={0}", trimmed));
    return format;
}

int KVTextTool::indexOfChar(std::string_view str, char ch) {
    return static_cast<int>(std::count(str.begin(), str.end(), ch));
}

}  // namespace cove

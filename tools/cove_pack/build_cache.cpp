#include "tools/cove_pack/build_cache.h"

#include <algorithm>
#include <cstring>

#include "tools/cove_pack/pack_files.h"
#include "tools/cove_pack/parallel_work.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "cove-pack state 4\n";
// Records come in chunks of this many, each starting its shared-prefix
// chain afresh, so that chunks are read side by side.
constexpr size_t kChunk = 1024;
// Where the clock readings sit: right after the magic text.
constexpr size_t kClockOffset = kMagic.size();
constexpr size_t kClockBytes = 16;

class Writer {
public:
    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void U64(uint64_t v) { Raw(&v, sizeof v); }
    void I64(int64_t v) { Raw(&v, sizeof v); }
    void Text(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        out_.append(s);
    }
    // A path after `previous` in a sorted or near-sorted list: the length
    // of the part they share, then the rest.
    void Path(std::string_view s, std::string_view& previous) {
        size_t shared = 0;
        const size_t most = std::min<size_t>({s.size(), previous.size(), 0xffff});
        while (shared < most && s[shared] == previous[shared]) ++shared;
        U16(static_cast<uint16_t>(shared));
        Text(s.substr(shared));
        previous = s;
    }
    void U16(uint16_t v) { Raw(&v, sizeof v); }
    void Stat(const FileStat& s) {
        U64(s.size);
        I64(s.mtime);
        U64(s.ino);
    }
    void Magic() { out_.append(kMagic); }
    size_t Mark() {
        U32(0);
        return out_.size() - 4;
    }
    void Patch32(size_t at, uint32_t v) { std::memcpy(out_.data() + at, &v, sizeof v); }
    size_t size() const { return out_.size(); }
    std::string Take() { return std::move(out_); }

private:
    void Raw(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    bool Magic() {
        if (!in_.starts_with(kMagic)) return ok_ = false;
        at_ = kMagic.size();
        return true;
    }
    uint8_t U8() {
        uint8_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    uint32_t U32() {
        uint32_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    uint64_t U64() {
        uint64_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    int64_t I64() {
        int64_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    std::string Text() {
        const uint32_t n = U32();
        if (!ok_ || n > in_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string s(in_.substr(at_, n));
        at_ += n;
        return s;
    }
    uint16_t U16() {
        uint16_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    std::string Path(const std::string& previous) {
        const uint16_t shared = U16();
        if (shared > previous.size()) ok_ = false;
        const uint32_t n = U32();
        if (!ok_ || n > in_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string s;
        s.reserve(shared + n);
        s.append(previous, 0, shared).append(in_.substr(at_, n));
        at_ += n;
        return s;
    }
    FileStat Stat() {
        FileStat s;
        s.size = U64();
        s.mtime = I64();
        s.ino = U64();
        return s;
    }
    // A count of records of at least `least` bytes each that the rest can hold.
    uint32_t Count(size_t least) {
        const uint32_t n = U32();
        if (ok_ && n > (in_.size() - at_) / least) ok_ = false;
        return ok_ ? n : 0;
    }
    bool AtEnd() const { return ok_ && at_ == in_.size(); }
    // The next `n` bytes as a text of their own, skipped here.
    std::string_view Take(size_t n) {
        if (!ok_ || n > in_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string_view out = in_.substr(at_, n);
        at_ += n;
        return out;
    }

private:
    void Raw(void* p, size_t n) {
        if (!ok_ || n > in_.size() - at_) {
            ok_ = false;
            return;
        }
        std::memcpy(p, in_.data() + at_, n);
        at_ += n;
    }
    std::string_view in_;
    size_t at_ = 0;
    bool ok_ = true;
};

// A list of records in chunks: the total, then per chunk its count, its
// length in bytes and the records.
template <typename Item, typename WriteOne>
void WriteChunked(Writer& w, const std::vector<Item>& items, WriteOne writeOne) {
    w.U32(static_cast<uint32_t>(items.size()));
    for (size_t begin = 0; begin < items.size(); begin += kChunk) {
        const size_t end = std::min(items.size(), begin + kChunk);
        w.U32(static_cast<uint32_t>(end - begin));
        const size_t length = w.Mark();
        std::string_view previous;
        for (size_t i = begin; i < end; ++i) writeOne(w, items[i], previous);
        w.Patch32(length, static_cast<uint32_t>(w.size() - length - 4));
    }
}

template <typename Item, typename ReadOne>
bool ReadChunked(Reader& r, std::vector<Item>& items, ReadOne readOne) {
    const uint32_t total = r.Count(1);
    std::vector<std::pair<size_t, std::string_view>> chunks;  // first item, bytes
    size_t count = 0;
    while (r.ok() && count < total) {
        const uint32_t n = r.U32();
        const uint32_t length = r.U32();
        if (n == 0 || n > total - count) return false;
        chunks.emplace_back(count, r.Take(length));
        count += n;
    }
    if (!r.ok()) return false;
    items.resize(total);
    std::vector<uint8_t> good(chunks.size(), 0);
    ParallelFor(chunks.size(), 1, 0, [&](size_t, size_t c) {
        Reader chunk(chunks[c].second);
        const size_t first = chunks[c].first;
        const size_t end = c + 1 < chunks.size() ? chunks[c + 1].first : total;
        const std::string none;
        for (size_t i = first; i < end && chunk.ok(); ++i) readOne(chunk, items[i], i > first ? items[i - 1].first : none);
        good[c] = chunk.AtEnd();
    });
    return std::all_of(good.begin(), good.end(), [](uint8_t g) { return g != 0; });
}

bool Parse(std::string_view bytes, CacheState& state) {
    Reader r(bytes);
    if (!r.Magic()) return false;
    state.sourcesCheckedAt = r.I64();
    state.outputsCheckedAt = r.I64();
    state.fingerprint = r.Text();
    if (!ReadChunked(r, state.sources, [](Reader& c, auto& item, const std::string& previous) {
            auto& [rel, s] = item;
            rel = c.Path(previous);
            s.kind = c.U8();
            s.stat = c.Stat();
            s.srcDigest = c.Text();
            s.outDigest = c.Text();
            s.crc = c.U32();
            s.schemaRel = c.Text();
            if (!s.schemaRel.empty()) s.schemaStat = c.Stat();
        }))
        return false;
    if (!ReadChunked(r, state.outputs, [](Reader& c, auto& item, const std::string& previous) {
            auto& [rel, o] = item;
            rel = c.Path(previous);
            o.stat = c.Stat();
            if (c.U8()) o.source = c.Stat();
        }))
        return false;
    for (uint32_t i = 0, n = r.Count(4 + 24); i < n && r.ok(); ++i) {
        auto& [rel, s] = state.folders.emplace_back();
        rel = r.Text();
        s = r.Stat();
    }
    state.assetsSignature = r.Text();
    for (uint32_t i = 0, n = r.Count(8); i < n && r.ok(); ++i) {
        BuiltBundle b;
        b.name = r.Text();
        b.digest = r.Text();
        state.bundles.push_back(std::move(b));
    }
    return r.AtEnd();
}

}  // namespace

CachedSource* CacheState::FindSource(std::string_view rel, size_t hint) {
    if (hint < sources.size() && sources[hint].first == rel) return &sources[hint].second;
    std::call_once(*indexOnce_, [this] {
        sourceIndex_.reserve(sources.size());
        for (size_t i = 0; i < sources.size(); ++i) sourceIndex_.emplace(sources[i].first, i);
    });
    auto it = sourceIndex_.find(rel);
    return it == sourceIndex_.end() ? nullptr : &sources[it->second].second;
}

void CacheState::Index() {
    sourceIndex_.clear();
    indexOnce_ = std::make_unique<std::once_flag>();
}

CacheState LoadCache(const fs::path& out) {
    auto bytes = ReadFileBytes(out / kCacheState);
    return bytes ? ParseCache(*bytes) : CacheState{};
}

CacheState ParseCache(std::string_view bytes) {
    CacheState state;
    if (!Parse(bytes, state)) return CacheState{};
    state.Index();
    return state;
}

std::string CacheBytes(const CacheState& state) {
    Writer w;
    w.Magic();
    w.I64(state.sourcesCheckedAt);
    w.I64(state.outputsCheckedAt);
    w.Text(state.fingerprint);
    WriteChunked(w, state.sources, [](Writer& w, const auto& item, std::string_view& previous) {
        const auto& [rel, s] = item;
        w.Path(rel, previous);
        w.U8(s.kind);
        w.Stat(s.stat);
        w.Text(s.srcDigest);
        w.Text(s.outDigest);
        w.U32(s.crc);
        w.Text(s.schemaRel);
        if (!s.schemaRel.empty()) w.Stat(s.schemaStat);
    });
    WriteChunked(w, state.outputs, [](Writer& w, const auto& item, std::string_view& previous) {
        const auto& [rel, o] = item;
        w.Path(rel, previous);
        w.Stat(o.stat);
        const bool copy = o.source != FileStat{};
        w.U8(copy);
        if (copy) w.Stat(o.source);
    });
    w.U32(static_cast<uint32_t>(state.folders.size()));
    for (const auto& [rel, s] : state.folders) {
        w.Text(rel);
        w.Stat(s);
    }
    w.Text(state.assetsSignature);
    w.U32(static_cast<uint32_t>(state.bundles.size()));
    for (const auto& b : state.bundles) {
        w.Text(b.name);
        w.Text(b.digest);
    }
    return w.Take();
}

bool SameCacheContent(std::string_view a, std::string_view b) {
    const size_t rest = kClockOffset + kClockBytes;
    if (a.size() != b.size() || a.size() < rest) return false;
    return a.substr(0, kClockOffset) == b.substr(0, kClockOffset) && a.substr(rest) == b.substr(rest);
}

}  // namespace cove::pack

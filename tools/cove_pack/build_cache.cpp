#include "tools/cove_pack/build_cache.h"

#include <algorithm>
#include <cstring>

#include "tools/cove_pack/pack_files.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "cove-pack state 3\n";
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

bool Parse(std::string_view bytes, CacheState& state) {
    Reader r(bytes);
    if (!r.Magic()) return false;
    state.sourcesCheckedAt = r.I64();
    state.outputsCheckedAt = r.I64();
    state.fingerprint = r.Text();
    const std::string none;
    for (uint32_t i = 0, n = r.Count(6 + 1 + 24 + 8 + 4 + 4); i < n && r.ok(); ++i) {
        std::string path = r.Path(i ? state.sources.back().first : none);
        auto& [rel, s] = state.sources.emplace_back();
        rel = std::move(path);
        s.kind = r.U8();
        s.stat = r.Stat();
        s.srcDigest = r.Text();
        s.outDigest = r.Text();
        s.crc = r.U32();
        s.schemaRel = r.Text();
        if (!s.schemaRel.empty()) s.schemaStat = r.Stat();
    }
    for (uint32_t i = 0, n = r.Count(6 + 25); i < n && r.ok(); ++i) {
        std::string path = r.Path(i ? state.outputs.back().first : none);
        auto& [rel, o] = state.outputs.emplace_back();
        rel = std::move(path);
        o.stat = r.Stat();
        if (r.U8()) o.source = r.Stat();
    }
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

const CachedSource* CacheState::FindSource(std::string_view rel) const {
    auto it = sourceIndex_.find(rel);
    return it == sourceIndex_.end() ? nullptr : &sources[it->second].second;
}

void CacheState::Index() {
    sourceIndex_.clear();
    sourceIndex_.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) sourceIndex_.emplace(sources[i].first, i);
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
    std::string_view previous;
    w.U32(static_cast<uint32_t>(state.sources.size()));
    for (const auto& [rel, s] : state.sources) {
        w.Path(rel, previous);
        w.U8(s.kind);
        w.Stat(s.stat);
        w.Text(s.srcDigest);
        w.Text(s.outDigest);
        w.U32(s.crc);
        w.Text(s.schemaRel);
        if (!s.schemaRel.empty()) w.Stat(s.schemaStat);
    }
    previous = {};
    w.U32(static_cast<uint32_t>(state.outputs.size()));
    for (const auto& [rel, o] : state.outputs) {
        w.Path(rel, previous);
        w.Stat(o.stat);
        const bool copy = o.source != FileStat{};
        w.U8(copy);
        if (copy) w.Stat(o.source);
    }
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

#pragma once
// What a build leaves for the next one in ".cache/state": for every script
// and table its stat (size, time, inode), the digests of its source and
// packed bytes and, for a table with a schema, the schema's stat when the
// table last passed it; for every file the build left in the output folder
// its stat (and for a copied file the stat of what it was copied from), and
// the stat of every output folder; for the bundles the signature of the
// asset tree they were sealed from and their digests.
//
// The next build trusts a recorded stat only when it is unchanged and its
// time is older than the clock reading taken before the stat calls
// (StatStillHolds): so a file stays unread only when nothing has touched it.
// The file is a compact binary form, read in one go: a state the reader
// does not understand (another format, damaged, cut short) reads as empty,
// and everything is packed and checked anew.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/cove_pack/file_walk.h"

namespace cove::pack {

struct CachedSource {
    uint8_t kind = 0;  // 0 a script, 1 a table
    FileStat stat;
    std::string srcDigest, outDigest;
    uint32_t crc = 0;  // of the packed bytes, as the archive entry holds it
    // Tables with a schema beside them: the schema and its stat when the
    // table (with `stat`) last passed it; empty when it did not.
    std::string schemaRel;
    FileStat schemaStat;
};

// A file the build left in the output folder.
struct CachedOutput {
    FileStat stat;
    FileStat source;  // a copied file: the stat of the file it was copied from
};

// A sealed bundle: its bytes when packed in this build, else only its digest.
struct BuiltBundle {
    std::string name;
    std::string digest;
    std::optional<std::string> bytes;
};

struct CacheState {
    CacheState() = default;
    CacheState(CacheState&&) = default;
    CacheState& operator=(CacheState&&) = default;
    CacheState(const CacheState&) = delete;  // the indexes point into the vectors

    std::string fingerprint;       // of the keys the packed sources depend on
    int64_t sourcesCheckedAt = 0;  // FileClockNow() before the build stat'ed its sources
    int64_t outputsCheckedAt = 0;  // and before it stat'ed what it left in the output
    std::vector<std::pair<std::string, CachedSource>> sources;  // by path below the project, in build order
    std::vector<std::pair<std::string, CachedOutput>> outputs;  // below the output folder, sorted
    std::vector<StatEntry> folders;                             // output folders, sorted
    std::string assetsSignature;
    std::vector<BuiltBundle> bundles;  // the manifest bundle last

    // The record of `rel`, looked for first at `hint` (a build lists its
    // sources in the order the last one recorded them); safe to call from
    // several threads at once.
    CachedSource* FindSource(std::string_view rel, size_t hint = 0);
    // Makes the lookup start afresh (after `sources` changed).
    void Index();

private:
    // Built on the first miss of a hint.
    std::unique_ptr<std::once_flag> indexOnce_ = std::make_unique<std::once_flag>();
    std::unordered_map<std::string_view, size_t> sourceIndex_;
};

// The cache of the output folder `out`; empty when there is none or it
// cannot be read. The caller compares the fingerprint: under other keys the
// sources and bundles stand for nothing, the output records still do.
CacheState LoadCache(const std::filesystem::path& out);
// The same from the bytes of a state file.
CacheState ParseCache(std::string_view bytes);
// The bytes of the state file.
std::string CacheBytes(const CacheState& state);
// Whether two state files differ in more than their clock readings (the
// older readings are the safer ones to keep).
bool SameCacheContent(std::string_view a, std::string_view b);

inline constexpr const char* kCacheDir = ".cache";  // also marks a folder as a build's output
inline constexpr const char* kCacheState = ".cache/state";
inline constexpr const char* kCacheBundles = ".cache/bundles";

}  // namespace cove::pack

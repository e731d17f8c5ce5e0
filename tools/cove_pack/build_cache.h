#pragma once
// What a build leaves for the next one in ".cache/state.json": for every
// script and table its size, time and the digests of its source and packed
// bytes; for the bundles the signature of the asset tree they were sealed
// from and their digests. A cache written under other keys or by another
// format version reads as empty, so everything is packed anew.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cove::pack {

struct CachedSource {
    uint64_t size = 0;
    int64_t mtime = 0;
    std::string srcDigest, outDigest;
    uint32_t crc = 0;  // of the packed bytes, as the archive entry holds it
};

// A sealed bundle: its bytes when packed in this build, else only its digest.
struct BuiltBundle {
    std::string name;
    std::string digest;
    std::optional<std::string> bytes;
};

struct CacheState {
    std::string fingerprint;                                  // of the keys the packed bytes depend on
    std::unordered_map<std::string, CachedSource> sources;    // by path below the project
    std::vector<std::pair<std::string, CachedSource>> order;  // the sources as written, in build order
    std::string assetsSignature;
    std::vector<BuiltBundle> bundles;  // the manifest bundle last
};

// The cache of the output folder `out`, empty unless it was written under `fingerprint`.
CacheState LoadCache(const std::filesystem::path& out, const std::string& fingerprint);
// The JSON text of the state: `order` and the bundles (without their bytes).
std::string CacheJson(const CacheState& state);

inline constexpr const char* kCacheDir = ".cache";  // also marks a folder as a build's output
inline constexpr const char* kCacheState = ".cache/state.json";
inline constexpr const char* kCacheBundles = ".cache/bundles";

}  // namespace cove::pack

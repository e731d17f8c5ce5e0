#pragma once
// The bundle file format: a small header, then a body sealed with
// AES-256-GCM holding the index of named assets and their payloads. Version 2
// (written) seals the body in chunks, each with its own tag, so damage is
// found at the chunk it is in; version 1 (still read) seals it whole. The key
// is derived from the bundle key text (AssetBundleConfig::ECode) with
// HKDF-SHA-256 and the header's salt, and the header is authenticated with
// the body, so a truncated, damaged or foreign file, or one opened with the
// wrong key, fails to open instead of yielding garbage. Layout in
// assets/README.md.
//
// Sealing is deterministic: salt and nonce are an HMAC of the body under a key
// derived from the bundle key, so an unchanged bundle packs to identical bytes
// (the update pipeline downloads files by content digest).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"

namespace cove {

class BundleFile {
public:
    static constexpr std::string_view kMagic = "COVEBNDL";
    static constexpr uint32_t kVersion = 2;  // the version Seal writes by default
    static constexpr uint32_t kChunkSize = 1u << 20;
    static constexpr uint32_t kMaxChunkSize = 1u << 30;
    static constexpr size_t kHeaderSize = 8 + 4 + 16 + 12;
    static constexpr size_t kTagSize = 16;
    static constexpr uint32_t kNoParent = 0xFFFFFFFFu;

    // One asset as the packer writes it. Sub-assets name their parent by its
    // position in the list, which must come earlier.
    struct Entry {
        AssetType type = AssetType::Bytes;
        std::string name;
        std::string data;
        uint32_t parent = kNoParent;
    };

    // An opened body: the index over the decrypted bytes.
    struct IndexEntry {
        AssetType type;
        std::string name;
        uint64_t offset;
        uint64_t size;
        uint32_t parent;
    };
    // The file's bytes are decrypted in place and shared: payloads are views
    // into them, and whatever holds a payload holds `storage`.
    struct Content {
        std::shared_ptr<const std::string> storage;
        std::string_view body;  // the decrypted body, inside `storage`
        std::vector<IndexEntry> entries;
        std::string_view Payload(const IndexEntry& e) const { return body.substr(e.offset, e.size); }
    };

    // The sealed file bytes of `entries`; none when an entry is malformed (a
    // parent that does not come earlier, a name longer than 65535 bytes).
    // `version` 1 is the whole-body format (kept for tests of reading it);
    // `chunkSize` is the plain bytes per chunk of version 2.
    static std::optional<std::string> Seal(const std::vector<Entry>& entries, std::string_view keyText,
                                           uint32_t version = kVersion, uint32_t chunkSize = kChunkSize);
    // The sealed file of an already encoded body (index and payloads) as
    // Seal lays it out; for tools and the fuzz tests, which seal bodies that
    // Seal would never write.
    static std::optional<std::string> SealBody(std::string_view body, std::string_view keyText,
                                               uint32_t version = kVersion, uint32_t chunkSize = kChunkSize);
    // Why a file did not open.
    enum class Failure {
        NotABundle,            // too short, another magic or an unknown version
        FailedAuthentication,  // damaged, truncated, or sealed under another key
        DamagedIndex,          // authentic, but its index does not fit its body
        OutOfResources,        // the cipher could not be set up
    };
    static const char* FailureText(Failure failure);

    // The index and payloads; none for anything that is not a whole bundle
    // sealed under `keyText` (`failure` says why).
    static std::optional<Content> Open(std::string_view fileBytes, std::string_view keyText,
                                       Failure* failure = nullptr);
    // The same, decrypting in the file's own buffer (no second copy of a
    // large bundle).
    static std::optional<Content> Open(std::string&& fileBytes, std::string_view keyText,
                                       Failure* failure = nullptr);
};

}  // namespace cove

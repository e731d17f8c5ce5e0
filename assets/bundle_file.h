#pragma once
// The bundle file format: a small header, then one AES-256-GCM sealed body
// holding the index of named assets and their payloads. The key is derived
// from the bundle key text (AssetBundleConfig::ECode) with HKDF-SHA-256 and
// the header's salt, and the header is authenticated with the body, so a
// truncated, damaged or foreign file, or one opened with the wrong key, fails
// to open instead of yielding garbage. Layout in assets/README.md.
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
    static constexpr uint32_t kVersion = 1;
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
    static std::optional<std::string> Seal(const std::vector<Entry>& entries, std::string_view keyText);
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

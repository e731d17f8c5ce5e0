// Bundle files as downloaded: opened under a fixed key, and every asset's
// payload read. The first byte chooses the raw file; a body sealed here as
// it stands, in either format version and a small chunk size, so that the
// index reader gets any bytes past the authentication; or a file sealed
// from entries cut out of the input.
#include <cstdint>
#include <string>
#include <vector>

#include "assets/bundle_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Entries from the input: per entry a type byte, a parent byte (0xFF: none),
// a name length byte, the name and a payload length byte, then the payload.
std::vector<cove::BundleFile::Entry> EntriesOf(std::string_view in) {
    std::vector<cove::BundleFile::Entry> entries;
    size_t at = 0;
    auto take = [&](size_t n) {
        const auto piece = in.substr(std::min(at, in.size()), n);
        at += n;
        return piece;
    };
    while (at + 4 <= in.size()) {
        cove::BundleFile::Entry e;
        e.type = static_cast<cove::AssetType>(static_cast<uint8_t>(take(1)[0]) % 14);
        const uint8_t parent = static_cast<uint8_t>(take(1)[0]);
        e.parent = parent == 0xFF ? cove::BundleFile::kNoParent : parent;
        e.name = std::string(take(static_cast<uint8_t>(take(1)[0])));
        e.data = std::string(take(at < in.size() ? static_cast<uint8_t>(take(1)[0]) : 0));
        entries.push_back(std::move(e));
    }
    return entries;
}

void ReadAll(std::string_view file, std::string_view key) {
    auto content = cove::BundleFile::Open(file, key);
    if (!content) return;
    uint8_t mix = 0;
    for (const auto& entry : content->entries)
        for (char c : content->Payload(entry)) mix ^= static_cast<uint8_t>(c);
    (void)mix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    if (size == 0) return 0;
    const auto key = cove::fuzz::kTestKey32;
    const auto rest = cove::fuzz::AsText(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            ReadAll(rest, key);
            break;
        case 1:
            if (auto sealed = cove::BundleFile::SealBody(rest, key, 1)) ReadAll(*sealed, key);
            break;
        case 2:
            if (auto sealed = cove::BundleFile::SealBody(rest, key, 2, 64)) ReadAll(*sealed, key);
            break;
        default:
            if (auto sealed = cove::BundleFile::Seal(EntriesOf(rest), key)) ReadAll(*sealed, key);
            break;
    }
    return 0;
}

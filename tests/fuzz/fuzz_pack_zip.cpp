// The packer's reading of the archive an earlier build left in its output
// folder (a damaged or foreign file there must read as none, never beyond
// its bytes), and the archive written again from what was read.
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"
#include "tools/cove_pack/zip_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    auto entries = cove::pack::ParseZipEntries(cove::fuzz::AsText(data, size));
    if (!entries) return 0;
    std::vector<cove::pack::ZipEntry> again;
    for (auto& [name, entry] : *entries) again.push_back(std::move(entry));
    (void)cove::pack::WriteZip(again);
    return 0;
}

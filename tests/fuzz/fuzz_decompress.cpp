// zlib streams inflated by CompressTookit (request bodies, archive payloads).
#include <cstdint>

#include "files/compress_tookit.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    (void)cove::CompressTookit::DeCompress(cove::fuzz::AsText(data, size));
    return 0;
}

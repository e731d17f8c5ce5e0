// PNG and JPEG pictures decoded as the engine decodes textures.
#include <cstdint>

#include "engine/texture.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    (void)cove::Texture::Decode(cove::fuzz::AsText(data, size), "fuzz");
    return 0;
}

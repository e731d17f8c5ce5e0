// Base64 record-cipher text (the package record, version files and lists,
// protected preferences) decrypted under a fixed key.
#include <cstdint>
#include <string>

#include "core/rijndael.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    static cove::Rijndael& cipher = []() -> cove::Rijndael& {
        auto& instance = cove::Rijndael::Instance();
        instance.SetEncryptKey(std::string(cove::fuzz::kTestKey16));
        return instance;
    }();
    (void)cipher.DecryptBase64(cove::fuzz::AsText(data, size));
    return 0;
}

// Script files behind the cipher's sign header, decrypted under a fixed key.
#include <cstdint>
#include <string>

#include "core/xxtea.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    static const bool keyed =
        cove::XXTEA::SetEncryptKey(std::string("CVFZ"), std::string(cove::fuzz::kTestKey16));
    (void)keyed;
    std::string error;
    (void)cove::XXTEA::Decrypt(cove::fuzz::AsText(data, size), &error);
    return 0;
}

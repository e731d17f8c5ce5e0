// The user centre's reply to the game login, read as the login screen reads
// it (the result, the token and the group), for every request state.
#include <cstdint>
#include <string>

#include "startup/ui_login.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    if (size == 0) return 0;
    const std::string reply(cove::fuzz::AsText(data + 1, size - 1));
    (void)cove::UILogin::ReadLoginReply(data[0] % 7, reply);
    return 0;
}

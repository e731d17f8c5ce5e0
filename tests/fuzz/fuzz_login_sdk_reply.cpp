// The login SDK server's replies, read as the manager reads them (result,
// data, binding, token) for a request of each login type, and the e-mail
// check the panels run on what a player types.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "login/login_sdk_manager.h"
#include "platform/services.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

cove::LoginSDKManager* Manager() {
    static cove::LoginSDKManager* sdk = [] {
        cove::Services::InstallFakes();
        static cove::Engine engine;
        return cove::LoginSDKManager::Instance();
    }();
    return sdk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    if (size == 0) return 0;
    cove::LoginSDKManager* sdk = Manager();
    if (!sdk) return 0;
    const std::string reply(cove::fuzz::AsText(data + 1, size - 1));
    int results = 0;
    sdk->OnLoginSuccessToLua = [&results](int, int, const std::string&) { ++results; };
    sdk->RequestCallback((data[0] & 0x80) ? -1 : 200, 1, reply, data[0] % 6);
    (void)cove::LoginSDKManager::IsEmail(reply);
    return results > 1 ? 1 : 0;
}

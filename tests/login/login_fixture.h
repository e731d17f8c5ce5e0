#pragma once
// A running engine with fake platform services and a loopback login SDK
// server that the login SDK is configured for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "login/login_sdk_manager.h"
#include "platform/fake_app_services.h"
#include "tests/login/login_sdk_server.h"
#include "tests/login/secret_scan.h"
#include "tests/support/test_support.h"

namespace cove::test {

struct SdkResult {
    bool called = false;
    int calls = 0;
    int code = 0;
    int value = 0;
    std::string text;
};

class LoginSdkFixture : public ::testing::Test {
protected:
    // A device identifier with a character outside ASCII.
    static constexpr const char* kDeviceId =
        "dev-\xc3\xaf"
        "d-4711";

    void SetUp() override;
    void TearDown() override;

    LoginSDKManager::ResultCallback Into(SdkResult& out);
    // Steps frames until `done` (bounded); false when the limit passed.
    bool StepUntil(const std::function<bool()>& done);
    // Steps a few more frames, for "nothing else happens" checks.
    void StepFrames(int count);

    Engine engine;
    LoginSdkServer server;
    ConsoleCapture console;
    std::shared_ptr<FakeAppServices> app;
    LoginSDKManager* sdk = nullptr;
};

}  // namespace cove::test

namespace cove::test {
// The localised text the login SDK reports for a server's result number.
std::string LoginSdkTestResultText(int result);
}  // namespace cove::test

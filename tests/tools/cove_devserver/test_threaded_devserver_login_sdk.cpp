// The dev server's login SDK against the runtime's own login SDK client:
// accounts, sign-ins, recovery and binding with real signing.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "login/login_sdk_manager.h"
#include "login/login_utility.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/tools/cove_devserver/devserver_fixture.h"

namespace cove::devserver::test {
namespace {

struct Result {
    bool called = false;
    int code = 0;
    int value = 0;
    std::string text;
};

class DevServerLoginSdk : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        Services::InstallFakes();
        auto app = std::make_shared<FakeAppServices>();
        app->device.deviceUniqueIdentifier = "devserver-device-1";
        Services::SetApp(app);
        sdk = LoginSDKManager::Instance();
        ASSERT_NE(sdk, nullptr);
        sdk->InitHttp(server->addresses().sdk, kSdkSecret, kSdkChannel, "1.0");
    }
    void TearDown() override {
        Services::Reset();
        DevServerTest::TearDown();
    }
    template <typename Send>
    Result Run(Send send) {
        Result out;
        send([&out](int code, int value, const std::string& text) { out = {true, code, value, text}; });
        // Every call answers, at the latest with its time-out; the bound is
        // generous so that a busy machine does not fail it first.
        EXPECT_TRUE(cove::test::PumpFrames([this] { engine.Step(1.0 / 60); }, [&] { return out.called; },
                                           std::chrono::seconds(30)));
        return out;
    }
    net::ParamMap Account(const std::string& password) const {
        return {{"email", "ana@example.org"}, {"pass", LoginUtility::MD5String(password)}};
    }

    Engine engine;
    cove::test::ConsoleCapture console;
    LoginSDKManager* sdk = nullptr;
};

TEST_F(DevServerLoginSdk, RegisterLogInAndRefusalsCarryTheServersResults) {
    Result reg = Run([&](auto cb) { sdk->RegisterWithParams(Account("pw-1"), cb); });
    EXPECT_EQ(reg.code, 0);
    EXPECT_FALSE(reg.text.empty());
    Result again = Run([&](auto cb) { sdk->RegisterWithParams(Account("pw-1"), cb); });
    EXPECT_EQ(again.code, -1);
    EXPECT_EQ(again.value, kSdkEmailTaken);

    Result login = Run([&](auto cb) { sdk->LoginWithParams(Account("pw-1"), cb); });
    EXPECT_EQ(login.code, 0);
    EXPECT_EQ(sdk->LOGIN_TOKEN, login.text);
    Result wrong = Run([&](auto cb) { sdk->LoginWithParams(Account("pw-2"), cb); });
    EXPECT_EQ(wrong.code, -1);
    EXPECT_EQ(wrong.value, kSdkWrongPassword);

    // A recovery code request has no token to give.
    Result code = Run([&](auto cb) { sdk->FindPassWithParams({{"email", "ana@example.org"}}, cb); });
    EXPECT_EQ(code.code, 0);
    EXPECT_EQ(code.text, "");
}

TEST_F(DevServerLoginSdk, TheDeviceSignInComesBackToTheSameAccountAndCanBindFacebook) {
    Result first = Run([&](auto cb) { sdk->AutoLogin(cb); });
    ASSERT_EQ(first.code, 0);
    Result second = Run([&](auto cb) { sdk->AutoLogin(cb); });
    ASSERT_EQ(second.code, 0);

    Result bound = Run([&](auto cb) {
        sdk->BindAccountWithParams({{"fb_sign", LoginUtility::MD5String("fb-7")}}, cb);
    });
    EXPECT_EQ(bound.code, 0);
    EXPECT_NE(bound.value, 0);
    EXPECT_EQ(LoginSDKManager::IsBind(), bound.value);
    Result twice = Run([&](auto cb) {
        sdk->BindAccountWithParams({{"fb_sign", LoginUtility::MD5String("fb-8")}}, cb);
    });
    EXPECT_EQ(twice.value, kSdkAlreadyBound);

    // The remembered Facebook sign-in logs in to the bound account.
    LoginSDKManager::SetLastToken("fb-7");
    LoginSDKManager::SetLastLoginType(LoginSDKManager::Facebook);
    Result social = Run([&](auto cb) { sdk->AutoLogin(cb); });
    EXPECT_EQ(social.code, 0);
    EXPECT_EQ(social.value, bound.value);
}

}  // namespace
}  // namespace cove::devserver::test

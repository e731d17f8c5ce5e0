#include "tests/login/login_fixture.h"

#include "assets/language_manager.h"
#include "platform/services.h"

namespace cove::test {

void LoginSdkFixture::SetUp() {
    Services::InstallFakes();
    app = std::make_shared<FakeAppServices>();
    app->device.deviceUniqueIdentifier = kDeviceId;
    Services::SetApp(app);
    RegisterSecret(kDeviceId);
    server.Start();
    sdk = LoginSDKManager::Instance();
    ASSERT_NE(sdk, nullptr);
    sdk->InitHttp(server.Base(), LoginSdkServer::kSecret, LoginSdkServer::kChannel, "1.0");
}

void LoginSdkFixture::TearDown() {
    EXPECT_TRUE(server.Faults().empty()) << server.Faults().front();
    Services::Reset();
}

LoginSDKManager::ResultCallback LoginSdkFixture::Into(SdkResult& out) {
    return [&out](int code, int value, const std::string& text) {
        out.called = true;
        ++out.calls;
        out.code = code;
        out.value = value;
        out.text = text;
    };
}

bool LoginSdkFixture::StepUntil(const std::function<bool()>& done) {
    return PumpFrames([this] { engine.Step(1.0 / 60); }, done);
}

void LoginSdkFixture::StepFrames(int count) {
    for (int i = 0; i < count; ++i) engine.Step(1.0 / 60);
}

}  // namespace cove::test

std::string cove::test::LoginSdkTestResultText(int result) {
    return cove::LanguageManager::Instance()->GetLang(result);
}

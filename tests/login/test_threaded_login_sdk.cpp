// The login SDK protocol against a loopback login SDK server that checks the
// signature and the parameter set of every request.
#include <gtest/gtest.h>

#include "core/md5_tools.h"
#include "login/login_net_http.h"
#include "login/login_utility.h"
#include "platform/services.h"
#include "tests/login/login_fixture.h"

namespace cove::test {
namespace {

using LoginSdkProtocol = LoginSdkFixture;

std::string Param(const SeenRequest& request, const std::string& key) {
    auto it = request.params.find(key);
    return it == request.params.end() ? std::string("<missing>") : it->second;
}

TEST_F(LoginSdkProtocol, AutoLoginWithNothingRememberedSendsTheDeviceSign) {
    server.SetReply("/login", R"({"info":{"result":"0"},"data":{"token":"device-token-1"}})");
    RegisterSecret("device-token-1");
    SdkResult result;
    sdk->AutoLogin(Into(result));
    ASSERT_TRUE(StepUntil([&] { return result.called; }));

    ASSERT_EQ(server.Requests().size(), 1u);
    const SeenRequest request = server.Requests()[0];
    EXPECT_EQ(request.path, "/login");
    // The identifier's ASCII form: the one character outside ASCII as "?".
    EXPECT_EQ(Param(request, "user_sign"), MD5Tools::NetMD5("dev-?d-4711"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(result.text, "device-token-1");
    EXPECT_EQ(sdk->OnLoginSuccessToLua, nullptr);
}

TEST_F(LoginSdkProtocol, AutoLoginWithAnAccountHashesTheAsciiFormOfThePassword) {
    const std::string password = "p\xc3\xa4ssw\xc3\xb6rd-9";
    RegisterSecret(password);
    RegisterSecret(MD5Tools::NetMD5("p?ssw?rd-9"));
    LoginSDKManager::SetLastLoginType(LoginSDKManager::AccountPass);
    LoginSDKManager::SetAccountEmail("ana@example.org");
    LoginSDKManager::SetAccountPassWord(password);
    SdkResult result;
    sdk->AutoLogin(Into(result));
    ASSERT_TRUE(StepUntil([&] { return result.called; }));

    const SeenRequest request = server.Requests().at(0);
    EXPECT_EQ(Param(request, "email"), "ana@example.org");
    EXPECT_EQ(Param(request, "pass"), MD5Tools::NetMD5("p?ssw?rd-9"));
    EXPECT_EQ(sdk->currLoginType, LoginSDKManager::AccountPass);
    EXPECT_EQ(result.code, 0);
    // The request line is logged with the credential values masked.
    EXPECT_TRUE(console.Contains("GetRequest SendToSDK url =>" + server.Base() +
                                 "/login?email=ana@example.org&pass=-masked-"));
}

// The remembered social value goes out hashed, as the sign-in pages send it.
TEST_F(LoginSdkProtocol, AutoLoginAfterASocialSignInSendsTheHashedRememberedValue) {
    struct Case {
        int type;
        const char* key;
    };
    const Case cases[] = {{LoginSDKManager::Google, "gg_sign"},
                          {LoginSDKManager::Facebook, "fb_sign"},
                          {LoginSDKManager::Apple, "ap_sign"}};
    LoginSDKManager::SetLastToken("social-user-31337");
    RegisterSecret("social-user-31337");
    RegisterSecret(MD5Tools::MD5String("social-user-31337"));
    for (const Case& c : cases) {
        LoginSDKManager::SetLastLoginType(c.type);
        SdkResult result;
        size_t before = server.Requests().size();
        sdk->AutoLogin(Into(result));
        ASSERT_TRUE(StepUntil([&] { return result.called; })) << c.key;
        const SeenRequest request = server.Requests().at(before);
        EXPECT_EQ(Param(request, c.key), MD5Tools::MD5String("social-user-31337")) << c.key;
    }
}

TEST_F(LoginSdkProtocol, AutoLoginWithATypeOutOfRangeLogsAndSendsNothing) {
    for (int type : {-1, 6}) {
        LoginSDKManager::SetLastLoginType(type);
        SdkResult result;
        console.Clear();
        sdk->AutoLogin(Into(result));
        StepFrames(5);
        EXPECT_FALSE(result.called);
        EXPECT_TRUE(console.Contains("不存在的登录类型"));
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(LoginSdkProtocol, OnlyRegistrationCarriesAnEmptyLang) {
    RegisterSecret("pw-hash-a");
    SdkResult reg, login, find;
    sdk->RegisterWithParams({{"email", "a@b.cd"}, {"pass", "pw-hash-a"}}, Into(reg));
    ASSERT_TRUE(StepUntil([&] { return reg.called; }));
    sdk->LoginWithParams({{"email", "a@b.cd"}, {"pass", "pw-hash-a"}}, Into(login));
    ASSERT_TRUE(StepUntil([&] { return login.called; }));
    sdk->FindPassWithParams({{"email", "a@b.cd"}}, Into(find));
    ASSERT_TRUE(StepUntil([&] { return find.called; }));

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/register");
    EXPECT_EQ(Param(requests[0], "lang"), "");
    EXPECT_EQ(requests[1].params.count("lang"), 0u);
    EXPECT_EQ(requests[2].path, "/findmypass");
    EXPECT_EQ(requests[2].params.count("lang"), 0u);
}

TEST_F(LoginSdkProtocol, ParametersGoOutInTheirOrderWithTheSignatureLast) {
    net::ParamMap params{{"email", "a@b.cd"}, {"pass", "x"}};
    std::string url = LoginNet_Http::BuildUrl(LoginNet_Http::register_, params);
    std::vector<std::string> keys;
    for (const auto& [key, value] : params) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"email", "pass", "version", "channel", "timestamp", "lang", "sig"}));
    EXPECT_EQ(
        url.rfind(server.Base() + "/register?email=a@b.cd&pass=x&version=1.0&channel=77&timestamp=", 0),
        0u);
    // The caller's own values stay as given.
    net::ParamMap own{{"user_sign", "u"}, {"timestamp", "12"}, {"sig", "given"}};
    LoginNet_Http::BuildUrl(LoginNet_Http::login, own);
    EXPECT_EQ(own.Get("timestamp"), "12");
    EXPECT_EQ(own.Get("sig"), "given");
}

TEST_F(LoginSdkProtocol, ALoginReplyWithTokenAndBindingStoresBoth) {
    server.SetReply("/login", R"({"info":{"result":"0"},"data":{"token":"T-42","binding":1}})");
    RegisterSecret("T-42");
    SdkResult result;
    sdk->LoginWithParams({{"user_sign", "abc"}}, Into(result));
    ASSERT_TRUE(StepUntil([&] { return result.called; }));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.value, 1);
    EXPECT_EQ(result.text, "T-42");
    EXPECT_EQ(sdk->LOGIN_TOKEN, "T-42");
    EXPECT_EQ(LoginSDKManager::IsBind(), 1);

    // Binding sends the kept token and reports no text.
    server.SetReply("/binding", R"({"info":{"result":0},"data":{"binding":2}})");
    SdkResult bound;
    sdk->BindAccountWithParams({{"fb_sign", "f"}}, Into(bound));
    ASSERT_TRUE(StepUntil([&] { return bound.called; }));
    EXPECT_EQ(Param(server.Requests().back(), "token"), "T-42");
    EXPECT_EQ(bound.value, 2);
    EXPECT_EQ(bound.text, "");
    EXPECT_EQ(LoginSDKManager::IsBind(), 2);
}

TEST_F(LoginSdkProtocol, RepliesGiveTheResultTable) {
    struct Case {
        const char* reply;
        int code;
        int value;
        std::string text;
    };
    const Case cases[] = {
        {R"({"info":{"result":"0"}})", 0, 0, ""},
        {R"({"info":{"result":"0"},"data":{}})", 0, 0, ""},
        {R"({"info":{"result":"2103"}})", -1, 2103, LoginSdkTestResultText(2103)},
        {R"({"info":{"result":17}})", -1, 17, LoginSdkTestResultText(17)},
        {"<html>busy</html>", -1, 999, "json resolve faild"},
        {R"({"data":{"token":"x"}})", -1, 999, "json resolve faild"},
        {R"({"info":{"result":"zero"}})", -1, 999, "json resolve faild"},
        {R"({"info":{"result":"0"},"data":{"binding":"yes"}})", -1, 999, "json resolve faild"},
    };
    for (const Case& c : cases) {
        server.SetReply("/findmypass", c.reply);
        SdkResult result;
        sdk->FindPassWithParams({{"email", "a@b.cd"}}, Into(result));
        ASSERT_TRUE(StepUntil([&] { return result.called; })) << c.reply;
        EXPECT_EQ(result.code, c.code) << c.reply;
        EXPECT_EQ(result.value, c.value) << c.reply;
        EXPECT_EQ(result.text, c.text) << c.reply;
        EXPECT_EQ(result.calls, 1) << c.reply;
    }
    EXPECT_TRUE(console.Contains("SDK  ==> "));
}

TEST_F(LoginSdkProtocol, ATransportFailureGives400AndTheClientsText) {
    sdk->InitHttp("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort()), "", "", "");
    SdkResult result;
    sdk->LoginWithParams({{"user_sign", "abc"}}, Into(result));
    ASSERT_TRUE(StepUntil([&] { return result.called; }));
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.value, 400);
    EXPECT_FALSE(result.text.empty());
}

// Both requests go out; the first one's answer goes to nobody, the second
// one's to the second callback, whichever answer arrives first.
TEST_F(LoginSdkProtocol, ASecondRequestBeforeTheFirstAnswerGetsItsOwnAnswerOnly) {
    server.SetReply("/login", R"({"info":{"result":"0"},"data":{"token":"first-answer"}})");
    server.SetReply("/register", R"({"info":{"result":"0"},"data":{"token":"second-answer"}})");
    RegisterSecret("first-answer");
    RegisterSecret("second-answer");
    SdkResult first, second;
    sdk->LoginWithParams({{"user_sign", "abc"}}, Into(first));
    sdk->RegisterWithParams({{"email", "a@b.cd"}, {"pass", "p"}}, Into(second));
    ASSERT_TRUE(StepUntil([&] { return second.called; }));
    ASSERT_TRUE(server.WaitForRequests(2));
    StepFrames(30);
    EXPECT_FALSE(first.called);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.text, "second-answer");
    EXPECT_EQ(sdk->LOGIN_TOKEN, "");
}

TEST_F(LoginSdkProtocol, ParseDataOfAnIdOutsideTheTableKeepsTheCallback) {
    SdkResult result;
    sdk->OnLoginSuccessToLua = Into(result);
    rapidjson::Document data;
    data.Parse(R"({"token":"x"})");
    sdk->ParseData(10002, data, 0);
    EXPECT_FALSE(result.called);
    EXPECT_NE(sdk->OnLoginSuccessToLua, nullptr);
}

TEST_F(LoginSdkProtocol, CredentialsStayInTheCredentialStore) {
    LoginSDKManager::SetAccountPassWord("plain-password-7");
    LoginSDKManager::SetLastToken("last-token-7");
    LoginSDKManager::SetAccountEmail("e@x.io");
    LoginSDKManager::SetLastLoginType(5);
    for (const char* key : {"user_word", "last_token"}) {
        EXPECT_FALSE(Services::Prefs().HasKey(key)) << key;
        EXPECT_TRUE(Services::Credentials().Load(key).has_value()) << key;
    }
    EXPECT_EQ(LoginSDKManager::GetAccountPassWord(), "plain-password-7");
    EXPECT_EQ(LoginSDKManager::GetLastToken(), "last-token-7");
    EXPECT_EQ(Services::Prefs().GetString("user_email"), "e@x.io");
    EXPECT_EQ(Services::Prefs().GetInt("login_type"), 5);
    EXPECT_FALSE(Services::Credentials().Load("user_email").has_value());
}

}  // namespace
}  // namespace cove::test

namespace cove::test {
namespace {

TEST_F(LoginSdkProtocol, StartInvokeRunsTheActionAfterItsDelay) {
    int runs = 0;
    LoginNet_Http::Instance()->Start_Invoke(0.5, [&] { ++runs; });
    EXPECT_TRUE(console.Contains("延时 0.5 秒执行方法"));
    StepFrames(20);
    EXPECT_EQ(runs, 0);
    StepFrames(20);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace cove::test

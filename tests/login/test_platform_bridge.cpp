#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/lua_env.h"
#include "login/fb_manager.h"
#include "login/platform_bridge.h"
#include "login/sdk_manager.h"
#include "platform/advertising.h"
#include "platform/recording_platform.h"
#include "platform/services.h"
#include "platform/social_sign_in.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

class PlatformBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Services::InstallFakes();
        notices = std::make_shared<RecordingPushNotices>();
        clipboard = std::make_shared<MemoryClipboard>();
        social = std::make_shared<RecordingSocialSdk>();
        Services::Set<PushNotices>(notices);
        Services::Set<Clipboard>(clipboard);
        Services::Set<SocialSdk>(social);
        SdkManager::Release();
        bridge = PlatformBridge::Instance();
        bridge->SetScriptRunner([this](const std::string& chunk) -> std::optional<std::string> {
            chunks.push_back(chunk);
            return runnerError;
        });
    }
    void TearDown() override {
        bridge->SetScriptRunner(nullptr);
        SdkManager::Release();
        Services::Reset();
    }
    void StartSdk() {
        test::ConsoleCapture quiet;
        SdkManager::Instance()->InitSdk();
    }

    std::shared_ptr<RecordingPushNotices> notices;
    std::shared_ptr<MemoryClipboard> clipboard;
    std::shared_ptr<RecordingSocialSdk> social;
    PlatformBridge* bridge = nullptr;
    std::vector<std::string> chunks;
    std::optional<std::string> runnerError;
};

TEST_F(PlatformBridgeTest, NoticeListsScheduleTheGoodEntriesAndSkipTheBad) {
    StartSdk();
    struct Case {
        std::string param;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"3|Title|Text|3600;4|Title2|Text2|7200",
         {"AddOncePushTimer 3 Title Text 3600", "AddOncePushTimer 4 Title2 Text2 7200"}},
        {"3|Title|3600;5|T|X|60", {"AddOncePushTimer 5 T X 60"}},                // 3 fields
        {"x|Title|Text|60;6|T|X|60", {"AddOncePushTimer 6 T X 60"}},             // id not a number
        {"7|T|X|soon;8|T|X|9000000000", {"AddOncePushTimer 8 T X 9000000000"}},  // 64-bit delay
        {"4294967296|T|X|1", {}},                                                // id beyond 32 bits
        {"9|T|X|1|extra", {}},
        {"", {}},
        {";;", {}},
        {"10|||0", {"AddOncePushTimer 10   0"}},
    };
    for (const Case& c : cases) {
        notices->calls.clear();
        bridge->AddPushNotices(c.param);
        EXPECT_EQ(notices->calls, c.calls) << c.param;
    }
}

TEST_F(PlatformBridgeTest, RemovingNoticesByIdSkipsWhatIsNotANumber) {
    StartSdk();
    bridge->RemovePushNotices("3|x|5");
    EXPECT_EQ(notices->calls, (std::vector<std::string>{"RemovePushTimer 3", "RemovePushTimer 5"}));
    notices->calls.clear();
    bridge->RemoveAllPushNotices();
    EXPECT_EQ(notices->calls, (std::vector<std::string>{"RemoveAllNotifiID"}));
}

TEST_F(PlatformBridgeTest, BeforeTheSdkStartsNoticesCopiesAndSignInDoNothing) {
    bridge->AddPushNotices("3|Title|Text|3600");
    bridge->RemovePushNotices("3");
    bridge->Copy("text");
    int called = 0;
    SdkManager::Instance()->FBSignin(
        [&](int, const std::string&, const std::string&, const std::string&) { ++called; });
    EXPECT_TRUE(notices->calls.empty());
    EXPECT_FALSE(clipboard->text.has_value());
    EXPECT_EQ(called, 0);
}

TEST_F(PlatformBridgeTest, WithoutAPhoneLayerEveryNoticeCallDoesNothing) {
    Services::Set<PushNotices>(nullptr);
    StartSdk();
    EXPECT_EQ(SdkManager::Instance()->m_Push->m_Push, nullptr);
    bridge->AddPushNotices("3|Title|Text|3600");  // no crash, nothing to call
    SdkManager::Instance()->AddRepeatPushTimer(1, "a", "b", 9, 30);
    EXPECT_TRUE(notices->calls.empty());
}

TEST_F(PlatformBridgeTest, NoticeCallsPassTheirArgumentsInOrder) {
    StartSdk();
    SdkManager& sdk = *SdkManager::Instance();
    sdk.AddRepeatPushTimer(1, "Morning", "Wake", 9, 30);
    sdk.AddOncePushTimer(2, "Later", "Soon", 9000000000);
    sdk.RemoveNotifiID(1);
    sdk.RemovePushTimer(2);
    EXPECT_EQ(notices->calls, (std::vector<std::string>{"AddRepeatPushTimer 1 Morning Wake 9 30",
                                                        "AddOncePushTimer 2 Later Soon 9000000000",
                                                        "RemoveNotifiID 1", "RemovePushTimer 2"}));
}

TEST_F(PlatformBridgeTest, AdvertResultsRunTheScriptChunk) {
    bridge->ADMovieBackErr(7, 12, "not shown");
    bridge->ADMovieBackWin(3);
    bridge->ADMovieBackClick(4);
    EXPECT_EQ(chunks, (std::vector<std::string>{"ADFromCSharp(-1, 7, 12)", "ADFromCSharp(0, 3, 0)",
                                                "ADFromCSharp(1, 4, 0)"}));
    // A script error is a console warning naming the operation.
    runnerError = "boom";
    test::ConsoleCapture console;
    bridge->ADMovieBackErr(1, 2, "");
    bridge->ADMovieBackWin(1);
    bridge->ADMovieBackClick(1);
    EXPECT_EQ(console.Messages(ConsoleMessageType::Warning),
              (std::vector<std::string>{"###### ADMovieBackErr : boom", "###### ADMovieBackWin : boom",
                                        "###### ADMovieBackClick : boom"}));
}

TEST_F(PlatformBridgeTest, TheAdvertChunkIsLuaThatCallsTheScriptsFunction) {
    lua::Env env;
    ASSERT_TRUE(
        env.DoString("got = {}; function ADFromCSharp(r, id, code) got = {r, id, code} end", "setup").ok);
    bridge->SetScriptRunner([&](const std::string& chunk) -> std::optional<std::string> {
        lua::CallResult r = env.DoString(chunk, "chunk");
        if (r.ok) return std::nullopt;
        return r.message;
    });
    bridge->ADMovieBackErr(7, 12, "");
    ASSERT_TRUE(env.DoString("assert(got[1] == -1 and got[2] == 7 and got[3] == 12)", "check").ok);
}

TEST_F(PlatformBridgeTest, AdvertsAskThePhoneLayerAndItsResultsReachTheScripts) {
    auto ads = std::make_shared<RecordingAdvertising>();
    Services::Set<Advertising>(ads);
    bridge->ADInit("sdk", "key", "user", true);
    EXPECT_EQ(bridge->ADMovieState(5), 1);
    EXPECT_EQ(bridge->ADMoviePlay(5), 0);
    ads->Deliver({AdvertResult::Watched, 5, 0, ""});
    ads->Deliver({AdvertResult::Failed, 5, 3, "no fill"});
    EXPECT_EQ(ads->calls,
              (std::vector<std::string>{"Init sdk key user debug", "MovieState 5", "MoviePlay 5"}));
    EXPECT_EQ(chunks, (std::vector<std::string>{"ADFromCSharp(0, 5, 0)", "ADFromCSharp(-1, 5, 3)"}));
}

TEST_F(PlatformBridgeTest, OnTheDesktopAPlayFailsWithNoAdverts) {
    Services::Set<Advertising>(nullptr);
    test::ConsoleCapture quiet;
    EXPECT_EQ(bridge->ADMovieState(9), 1);
    EXPECT_EQ(bridge->ADMoviePlay(9), 0);
    EXPECT_EQ(chunks, (std::vector<std::string>{"ADFromCSharp(-1, 9, " +
                                                std::to_string(Advertising::kNoAdverts) + ")"}));
}

TEST_F(PlatformBridgeTest, CopyReachesTheClipboard) {
    StartSdk();
    bridge->Copy("邀请码 ÅB-42 ✓");
    EXPECT_EQ(clipboard->text, "邀请码 ÅB-42 ✓");
}

struct SignIn {
    int code = 99;
    std::string token, uid, image;
};

TEST_F(PlatformBridgeTest, FBSigninAnswersBeforeItReturnsOnlyInDevelopmentBuilds) {
    StartSdk();
    struct Case {
        const char* enabled;
        int code;
        std::string uid;
    };
    const Case cases[] = {
        {"true", 0, "abcDEF0123456789abcDEF0123456789abcDEF0123456789abc"},
        {"false", SocialSignInResult::kSignInDisabled, ""},
        {nullptr, SocialSignInResult::kSignInDisabled, ""},  // a shipped build sets nothing
    };
    for (const Case& c : cases) {
        Services::SetBuild(std::make_shared<BuildSettings>());
        Services::Build().Set("dev_sign_in.facebook.user_id",
                              "abcDEF0123456789abcDEF0123456789abcDEF0123456789abc");
        if (c.enabled) Services::Build().Set("dev_sign_in.enabled", c.enabled);
        SignIn got;
        SdkManager::Instance()->FBSignin(
            [&](int code, const std::string& token, const std::string& uid, const std::string& image) {
                got = {code, token, uid, image};
            });
        EXPECT_EQ(got.code, c.code) << (c.enabled ? c.enabled : "unset");
        EXPECT_EQ(got.uid, c.uid);
        EXPECT_EQ(got.token, "");
        EXPECT_EQ(got.image, "");
    }
    // Enabled, but no account configured.
    Services::SetBuild(std::make_shared<BuildSettings>());
    Services::Build().Set("dev_sign_in.enabled", "true");
    SignIn got;
    SdkManager::Instance()->FBSignin(
        [&](int code, const std::string&, const std::string&, const std::string&) { got.code = code; });
    EXPECT_EQ(got.code, SocialSignInResult::kNoAccount);
}

TEST_F(PlatformBridgeTest, FacebookLoginAndShareAnswerNotSupported) {
    FBManager fb;
    int login = 0, share = 0;
    fb.FacebookLogin(
        [&](int code, const std::string&, const std::string&, const std::string&) { login = code; });
    fb.FacebookShare("u", "t", "c", "p", [&](int code, const std::string&) { share = code; });
    EXPECT_EQ(login, FBManager::kNotSupported);
    EXPECT_EQ(share, FBManager::kNotSupported);
    fb.FacebookLogin(nullptr);
    fb.FaceBookLogOut();
}

TEST_F(PlatformBridgeTest, TheSocialSdkStartsOnceAndReportsOnTheConsole) {
    struct Case {
        bool initialized, succeeds;
        std::vector<std::string> lines;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false,
         true,
         {"loggedin = False,inited = True", "Init Ok, AppId: fake-app"},
         {"Init", "ActivateApp"}},
        {false,
         false,
         {"loggedin = False,inited = False", "Failed to Initialize the Facebook SDK"},
         {"Init"}},
        {true, true, {"Facebook IsInitialized"}, {}},
    };
    for (const Case& c : cases) {
        social->calls.clear();
        social->initialized = c.initialized;
        social->initSucceeds = c.succeeds;
        test::ConsoleCapture console;
        FBManager().Initialize();
        EXPECT_EQ(console.Messages(), c.lines);
        EXPECT_EQ(social->calls, c.calls);
    }
}

}  // namespace
}  // namespace cove

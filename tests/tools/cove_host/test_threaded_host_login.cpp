// cove-host over a package that starts from the base package: the boot
// component loads the package record and starts the game shell, which opens
// the login screen; `--click btn_login` logs in by device against a loopback
// user centre (the record's endpoint "3"), and the update screen opens.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/md5_tools.h"
#include "core/thread_worker.h"
#include "engine/engine.h"
#include "engine/reflection.h"
#include "net/http/game_http.h"
#include "net/http/http_queue.h"
#include "net/tcp/network_event_mgr.h"
#include "platform/services.h"
#include "startup/game.h"
#include "startup/runtime_wiring.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/startup/record_fixture.h"
#include "tests/support/test_support.h"
#include "tools/cove_host/host.h"

namespace cove {
namespace {

// On the stand-in update screen: ends the run once the screen is up.
class QuitWhenShown : public Component {
    COVE_COMPONENT(QuitWhenShown)

protected:
    void Start() override { Services::App().Quit(0); }
};
COVE_REGISTER_PROGRAM_COMPONENT(QuitWhenShown) {}

class HostLogin : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        while (net::HttpQueue::shareSelf().Pop()) {
        }
        Game::Release();
        InstallRuntimeWiring();  // as cove-host's main does
        server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"info": {"result": 0}, "data": {"token": "tk", "userGroup": "2"}})",
                            "application/json");
        });
        server.Start();
        fs::path package = dir / "package";
        fs::create_directories(package);
        fs::copy(fs::path(COVE_BASE_PACKAGE_DIR) / "Resources", package / "Resources",
                 fs::copy_options::recursive);
        test::WriteFileBytes(package / "build_settings.json",
                             std::string(R"({"first_scene": "Scenes/Boot.scene", "package_identifier": ")") +
                                 test::kPackageId + R"(", "app_version": ")" + test::kAppVersion + R"("})");
        test::WriteFileBytes(package / "Scenes/Boot.scene", R"({"nodes": [
            {"name": "Static_Curves", "components": [{"type": "AniCurves"}]},
            {"name": "Entity"},
            {"name": "App", "components": [{"type": "App", "fields": {
                "m_KeyRecordFile": {"secret": "record_key"}, "m_ResourcesMode": 2, "m_VtResolution": [720, 1280]}}]}]})");
        test::RecordSection section;
        section.ftp = server.Base();  // the content server and every endpoint of the URL table
        test::WriteFileBytes(package / "Resources/Config/record_list.bytes",
                             test::EncryptRecord(test::RecordJson(section)));
        test::WriteFileBytes(
            package / "Resources/Prefabs/UI_VersionUpdate.prefab",
            R"({"root": {"name": "UI_VersionUpdate", "components": [{"type": "RectTransform"}, {"type": "QuitWhenShown"}]}})");
        test::WritePrivateFile(dir / "home/secrets.json",
                             std::string(R"({"record_key": ")") + test::kRecordKey + "\"}");
    }
    void TearDown() override {
        net::NetworkEventMgr::Stop();
        ThreadWorker::DestroyInstance();
        Game::Release();
        Services::Reset();
    }

    test::ConsoleCapture console;
    test::TempDir dir;
    test::LoopbackHttpServer server;
};

TEST_F(HostLogin, BootsToTheLoginScreenLogsInByDeviceAndOpensTheUpdateScreen) {
    HostOptions options;
    options.appHome = (dir / "home").string();
    options.packagePath = (dir / "package").string();
    options.frameLimit = 1200;  // a bound only: the run quits when the update screen is up
    options.clicks = {"btn_login"};
    ASSERT_EQ(0, Host(options).Run());

    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("/login", server.Requests()[0].path);
    EXPECT_EQ("0", server.Requests()[0].params.find("idLogin")->second);
    EXPECT_EQ("tk", Game::Instance()->GetToken());
    const char* inOrder[] = {
        "****** Game InitGame",
        "****** HttpMono Win",
        "****** GameHttp Init",
        "****** InitManager:",
        "****** StorageManager:",
        "load 2\xEF\xBC\x9A"
        "Config/langMult",
        "****** ThreadWorker",
        "****** SdkManager InitSdk",
        "Init Ok, AppId: ",
        "Facebook IsInitialized",
        "****** cove-host: pressing btn_login",
        "Login SendTokenToServer ==> type: 0",
        "RECEIVE:",
        "****** Game OpenUIVersionUpdate",
        "****** Application quit requested, exit code 0",
    };
    std::vector<std::string> lines = console.Messages();
    size_t at = 0;
    for (const char* expected : inOrder) {
        while (at < lines.size() && lines[at].find(expected) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << expected;
    }
}

// An SDK build on the desktop: the account button opens the account panel,
// whose Facebook button signs in with the development account of the build
// settings, logs in to the login SDK (endpoint "1") with the hashed user id
// and hands the SDK token to the user centre's SDK route.
TEST_F(HostLogin, AnSdkBuildSignsInWithTheDevelopmentFacebookAccount) {
    server.Get("/loginen2", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"info": {"result": 0}, "data": {"token": "game-tk", "userGroup": "3"}})",
                        "application/json");
    });
    test::WriteFileBytes(dir / "package/Scenes/Boot.scene", R"({"nodes": [
        {"name": "Static_Curves", "components": [{"type": "AniCurves"}]},
        {"name": "Entity"},
        {"name": "App", "components": [{"type": "App", "fields": {
            "m_KeyRecordFile": {"secret": "record_key"}, "m_ResourcesMode": 2, "m_IsSDK": true,
            "m_VtResolution": [720, 1280]}}]}]})");
    test::WriteFileBytes(dir / "package/build_settings.json",
                         std::string(R"({"first_scene": "Scenes/Boot.scene", "package_identifier": ")") +
                             test::kPackageId + R"(", "app_version": ")" + test::kAppVersion +
                             R"(", "dev_sign_in": {"enabled": true, "facebook": {"user_id": "fb-dev-1"}}})");
    test::WritePrivateFile(dir / "home/secrets.json",
                         std::string(R"({"record_key": ")") + test::kRecordKey +
                             R"(", "dev_sign_in_facebook_token": "fb-dev-token"})");
    HostOptions options;
    options.appHome = (dir / "home").string();
    options.packagePath = (dir / "package").string();
    options.frameLimit = 1200;
    options.clicks = {"m_BtnAccount", "Btn_FBPlay"};
    ASSERT_EQ(0, Host(options).Run());

    std::vector<test::SeenRequest> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/login", requests[0].path);
    EXPECT_EQ(MD5Tools::MD5String("fb-dev-1"), requests[0].params.find("fb_sign")->second);
    EXPECT_EQ("/loginen2", requests[1].path);
    EXPECT_EQ("tk", requests[1].params.find("uid")->second);
    EXPECT_EQ("game-tk", Game::Instance()->GetToken());
    // The host ends its services; the remembered sign-in is in the app home.
    DesktopOptions again;
    again.appHome = options.appHome;
    again.packagePath = options.packagePath;
    ASSERT_TRUE(Services::InstallDesktop(again));
    EXPECT_EQ("fb-dev-1", Services::Credentials().Load("last_token").value_or(""));
    EXPECT_FALSE(console.Contains("fb-dev-token"));
}

}  // namespace
}  // namespace cove

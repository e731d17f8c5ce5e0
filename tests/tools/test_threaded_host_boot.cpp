// cove-host boots a package made by the test: the first scene's boot
// component decrypts the built-in record with the record key from the app
// home's secrets, fetches the run settings from a loopback content server,
// and starts the game shell with the fields the settings set.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/log_man.h"
#include "core/rijndael.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "platform/services.h"
#include "startup/app.h"
#include "startup/game.h"
#include "startup/version_config.h"
#include "tests/startup/content_server.h"
#include "tests/tools/test_package.h"
#include "tools/cove_host/host.h"

namespace cove {

namespace {

// What the boot component held when the shell started.
struct BootSeen {
    int resourcesMode = -1;
    int urlId = -1;
    bool isSDK = false;
    bool isSimLocalRes = false;
    Vec2 resolution;
};
std::optional<BootSeen> g_seen;

}  // namespace

// Ends the host's run once the game shell has started.
class BootWatch : public Component {
    COVE_COMPONENT(BootWatch)

protected:
    void Update() override {
        App* app = node()->engine()->FindComponentOfType<App>();
        if (!app || !app->GameStarted()) return;
        g_seen = BootSeen{app->m_ResourcesMode, app->m_UrlID, app->m_IsSDK, app->m_IsSimLocalRes,
                          app->m_VtResolution};
        node()->engine()->Quit(0);
    }
};

COVE_REGISTER_PROGRAM_COMPONENT(BootWatch) {}

namespace {

class HostBoot : public ::testing::Test {
protected:
    HostBoot() {
        g_seen.reset();
        Game::Release();
        section.ftp = server.Base();
    }
    ~HostBoot() override {
        server.ReleaseAll();
        LogMan::Release();
        Services::Reset();
        Game::Release();
        VersionConfig::ClearSection();
    }

    int RunHost(const test::TestPackage& package) {
        HostOptions options;
        options.appHome = package.Home().string();
        options.packagePath = package.Root().string();
        options.frameLimit = 600;  // paced at 60 per second: ten seconds at most
        return Host(options).Run();
    }

    test::ConsoleCapture console;
    test::ContentServer server;
    test::RecordSection section;
};

const char* const kWatchNode = R"({ "name": "Watch", "components": [ { "type": "BootWatch" } ] })";

TEST_F(HostBoot, ThePackageBootsToTheGameShellWithTheDownloadedSettings) {
    test::TestPackage package(section, test::TestPackage::FirstScene(kWatchNode));
    server.Missing("record_list.bytes");
    server.Serve("test_inf.bytes", "url_id = 2\nis_sdk = 1\nis_local_res = 1\nres_mode = -1\n");

    EXPECT_EQ(RunHost(package), 0);
    ASSERT_TRUE(g_seen.has_value()) << "the game shell never started";
    EXPECT_EQ(g_seen->urlId, 2);
    EXPECT_TRUE(g_seen->isSDK);
    EXPECT_TRUE(g_seen->isSimLocalRes);
    EXPECT_EQ(g_seen->resourcesMode, 2) << "from the scene: -1 leaves it";
    EXPECT_EQ(g_seen->resolution, (Vec2{1080, 1920}));
    EXPECT_EQ(Game::Instance()->UrlSelector, 2);
    EXPECT_TRUE(Game::Instance()->IsSDK);

    EXPECT_EQ(Rijndael::Instance().GetKeyName(), section.textKey) << "the record's keys are installed";
    EXPECT_EQ(VersionConfig::FTP_URL, server.Base());
    EXPECT_TRUE(std::filesystem::exists(package.Persistent() / "test_inf.bytes"));
    EXPECT_TRUE(console.Contains("****** DoStartGame:"));
    for (const std::string& line : console.Messages())
        EXPECT_EQ(line.find(test::kRecordKey), std::string::npos) << line;
}

TEST_F(HostBoot, AFreshRecordFromTheServerReplacesTheBuiltInOne) {
    test::TestPackage package(section, test::TestPackage::FirstScene(kWatchNode));
    test::RecordSection fresh = section;
    fresh.textKey = "fresh-text-key16";
    server.Serve("record_list.bytes", test::EncryptRecord(test::RecordJson(fresh)));
    server.Missing("test_inf.bytes");

    EXPECT_EQ(RunHost(package), 0);
    ASSERT_TRUE(g_seen.has_value());
    EXPECT_EQ(Rijndael::Instance().GetKeyName(), fresh.textKey);
    EXPECT_TRUE(std::filesystem::exists(package.Persistent() / "record_list.bytes"));
}

TEST_F(HostBoot, WithoutTheRecordKeySecretTheSceneDoesNotLoad) {
    test::TestPackage package(section, test::TestPackage::FirstScene(kWatchNode));
    std::filesystem::remove(package.Home() / "secrets.json");
    EXPECT_EQ(RunHost(package), kHostSetupFailed);
    EXPECT_TRUE(console.Contains("secret \"record_key\" is not set"));
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace cove

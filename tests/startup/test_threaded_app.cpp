// The boot component against a real loopback content server: the record
// step, the two downloads side by side and the start-up accounting that
// starts the game shell once both have reported.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/aes.h"
#include "core/log_man.h"
#include "core/rijndael.h"
#include "net/http/game_http.h"
#include "platform/services.h"
#include "startup/ani_curves.h"
#include "startup/app.h"
#include "startup/game.h"
#include "startup/version_config.h"
#include "tests/startup/content_server.h"
#include "tests/startup/startup_fixture.h"

namespace cove {
namespace {

using test::EncryptRecord;
using test::RecordJson;
using test::RecordSection;

constexpr const char* kRecord = "record_list.bytes";
constexpr const char* kSettings = "test_inf.bytes";

class Boot : public ::testing::Test {
protected:
    Boot() {
        Game::Release();
        builtIn.ftp = server.Base();
        fresh.ftp = server.Base();
        fresh.textKey = "fresh-text-key16";
        fresh.configKey = "fresh-config-key";
        fresh.selectors = {"0", "2"};
        boot.WriteBuiltInRecord(EncryptRecord(RecordJson(builtIn)));
        server.Missing(kRecord);
        server.Missing(kSettings);
    }
    ~Boot() override {
        server.ReleaseAll();
        boot.engine.reset();
        LogMan::Release();
        Game::Release();
    }

    // The first scene: the curves node and the boot component.
    App* AddScene(bool withCurves = true) {
        if (withCurves) {
            AniCurves* curves = boot.engine->CreateNode(App::CURVES_NODE)->AddComponent<AniCurves>();
            curves->m_Curves = {AnimationCurve::Linear(0, 0, 1, 1)};
        }
        App* app = boot.engine->CreateNode("App")->AddComponent<App>();
        app->m_KeyRecordFile = test::kRecordKey;
        return app;
    }
    bool RunUntilStarted(App* app) {
        return boot.StepUntil([&] { return app->GameStarted(); });
    }
    bool Printed(const std::string& line) const {
        for (const std::string& m : console.Messages())
            if (m == line) return true;
        return false;
    }

    test::StartupFixture boot;
    test::ConsoleCapture console;
    test::ContentServer server;
    RecordSection builtIn;
    RecordSection fresh;
};

TEST_F(Boot, RecordReportingFirstWaitsForTheSettings) {
    server.Serve(kRecord, EncryptRecord(RecordJson(fresh)));
    server.Serve(kSettings, "url_id = 2\n");
    server.Hold(kSettings);
    App* app = AddScene();
    ASSERT_TRUE(boot.StepUntil([&] { return Printed("****** DoStartGame:1000"); }));
    EXPECT_FALSE(app->GameStarted());
    EXPECT_EQ(app->startKey, 1000);
    EXPECT_EQ(Rijndael::Instance().GetKeyName(), fresh.textKey) << "the fresh record is in force";
    EXPECT_TRUE(boot.StoredRecordExists());

    server.Release(kSettings);
    ASSERT_TRUE(RunUntilStarted(app));
    EXPECT_EQ(app->startKey, 1001);
    EXPECT_EQ(Game::Instance()->UrlSelector, 2);
    EXPECT_FALSE(Printed("****** DoStartGame:1"));
}

TEST_F(Boot, SettingsReportingFirstAreInForceWhenTheRecordStartsTheGame) {
    server.Serve(kRecord, EncryptRecord(RecordJson(fresh)));
    server.Serve(kSettings, "url_id = 2\nis_sdk = 2\nres_mode = -1\n");
    server.Hold(kRecord);
    App* app = AddScene();
    app->m_UrlID = 5;
    app->m_ResourcesMode = 1;
    ASSERT_TRUE(boot.StepUntil([&] { return Printed("****** DoStartGame:1"); }));
    EXPECT_FALSE(app->GameStarted());
    EXPECT_EQ(app->m_UrlID, 2);
    EXPECT_TRUE(app->m_IsSDK);

    server.Release(kRecord);
    ASSERT_TRUE(RunUntilStarted(app));
    EXPECT_EQ(Game::Instance()->UrlSelector, 2);
    EXPECT_TRUE(Game::Instance()->IsSDK);
    auto table = net::GameHttp::Instance()->UrlTable();
    ASSERT_TRUE(table.count("3"));
    EXPECT_EQ(table["3"]->channel, "test-2") << "the HTTP table is built after the selector is set";
    EXPECT_EQ(app->m_ResourcesMode, 1) << "-1 leaves the field";
    EXPECT_EQ(VersionConfig::FTP_URL, server.Base()) << "the record's address, whatever the selector";
    EXPECT_EQ(test::ReadFileBytes(boot.Persistent() / kSettings), "url_id = 2\nis_sdk = 2\nres_mode = -1\n");
}

TEST_F(Boot, RecordCodeOneOrTwoKeepsTheLoadedRecordAndStillStarts) {
    for (int code : {1, 2}) {
        SCOPED_TRACE(code);
        if (code == 1)
            server.Missing(kRecord);
        else
            server.FailGet(kRecord);
        App* app = AddScene();
        ASSERT_TRUE(RunUntilStarted(app));
        EXPECT_TRUE(console.Contains("****** record state : " + std::to_string(code)));
        EXPECT_EQ(Rijndael::Instance().GetKeyName(), builtIn.textKey);
        EXPECT_EQ(AES::Instance().GetKeyName(), builtIn.configKey);
        EXPECT_FALSE(boot.StoredRecordExists());
        boot.engine->DestroyImmediate(app->node());
        boot.engine->DestroyImmediate(boot.engine->FindNode(App::CURVES_NODE));
        console.Clear();
    }
}

TEST_F(Boot, SettingsOfTheLastRunApplyBeforeTheDownloads) {
    boot.WriteSettings("url_id = 3\nis_local_res = 1\n");
    App* app = AddScene();
    ASSERT_TRUE(RunUntilStarted(app));
    EXPECT_EQ(Game::Instance()->UrlSelector, 3);
    EXPECT_TRUE(app->m_IsSimLocalRes);
}

TEST_F(Boot, DownloadedRecordThatFailsFallsBackToTheBuiltInCopy) {
    server.Serve(kRecord, EncryptRecord(RecordJson(fresh), "not-the-key-16by"));
    App* app = AddScene();
    ASSERT_TRUE(RunUntilStarted(app));
    EXPECT_TRUE(console.Contains("record_list error :1"));
    EXPECT_FALSE(boot.StoredRecordExists());
    EXPECT_EQ(Rijndael::Instance().GetKeyName(), builtIn.textKey);
}

TEST_F(Boot, DownloadThatCannotStartDropsTheStoredRecord) {
    App* app = AddScene();
    server.Hold(kRecord);
    server.Hold(kSettings);
    boot.Frame();  // Start: the stored record does not exist yet
    boot.WriteStoredRecord(EncryptRecord(RecordJson(fresh)));
    app->OnRecordState(test::kRecordKey, -1);
    EXPECT_TRUE(console.Contains("****** record state : -1"));
    EXPECT_FALSE(boot.StoredRecordExists());
    EXPECT_EQ(Rijndael::Instance().GetKeyName(), builtIn.textKey);
    EXPECT_TRUE(Printed("****** DoStartGame:1000"));
}

TEST_F(Boot, WithoutARecordKeyTheKeyServerIsAsked) {
    Services::Build().Set(std::string(VersionConfig::DEV_KEY_ENDPOINT_SETTING), server.Base());
    // "xxrecord-key-16bytyy": the key sits at 2..18
    server.SetKeyReply(R"({"k": "eHhyZWNvcmQta2V5LTE2Ynl0eXk=", "s": 2, "e": 18})");
    App* app = AddScene();
    app->m_KeyRecordFile.clear();
    ASSERT_TRUE(RunUntilStarted(app));
    EXPECT_EQ(Rijndael::Instance().GetKeyName(), builtIn.textKey);
}

TEST_F(Boot, WithoutAnyKeyStartUpHaltsSilently) {
    App* app = AddScene();
    app->m_KeyRecordFile.clear();
    for (int i = 0; i < 30; ++i) boot.Frame();
    EXPECT_FALSE(app->GameStarted());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(app->startKey, 0);
}

TEST_F(Boot, FirstSceneWithoutTheCurvesNodeCannotStartTheGame) {
    App* app = AddScene(false);
    ASSERT_TRUE(boot.StepUntil([&] { return app->startKey > 1000; }));
    EXPECT_FALSE(app->GameStarted());
    EXPECT_TRUE(console.Contains("Static_Curves"));
}

TEST_F(Boot, TheCurvesNodeSurvivesSceneChanges) {
    App* app = AddScene();
    ASSERT_TRUE(RunUntilStarted(app));
    EXPECT_TRUE(boot.engine->IsKeptAcrossScenes(boot.engine->FindNode(App::CURVES_NODE)));
}

TEST_F(Boot, TheRecordKeyIsNeverLogged) {
    server.Serve(kRecord, EncryptRecord(RecordJson(fresh)));
    App* app = AddScene();
    ASSERT_TRUE(RunUntilStarted(app));
    for (const std::string& line : console.Messages()) {
        EXPECT_EQ(line.find(test::kRecordKey), std::string::npos) << line;
        EXPECT_EQ(line.find(fresh.textKey), std::string::npos) << line;
        EXPECT_EQ(line.find(fresh.configKey), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace cove

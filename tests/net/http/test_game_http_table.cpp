// The game URL table: built from the package record's "server_info" or from
// the build's settings.
#include <gtest/gtest.h>

#include "net/http/game_http.h"
#include "platform/build_settings.h"
#include "platform/services.h"
#include "tests/support/test_support.h"

namespace cove::net {
namespace {

class GameHttpTable : public ::testing::Test {
protected:
    void TearDown() override { Services::Reset(); }
    // Takes the record section's "server_info" as the table's source.
    bool UseRecord(const char* section) {
        record_.Parse(section);
        if (record_.HasParseError() || !record_.IsObject()) return false;
        auto it = record_.FindMember("server_info");
        setup_.serverInfo = it == record_.MemberEnd() ? nullptr : &it->value;
        return true;
    }
    static std::shared_ptr<const GameUrl> Entry(const std::string& key) {
        auto table = GameHttp::Instance()->UrlTable();
        auto it = table.find(key);
        return it == table.end() ? nullptr : it->second;
    }

    rapidjson::Document record_;
    GameHttp::Setup setup_;
    test::ConsoleCapture console;
};

constexpr const char* kRecordSection = R"({
  "ftp": "http://content",
  "server_info": {
    "0": {
      "1": {"channel": "c1", "secret": "s1", "url": "http://sdk:1", "sign": "", "flag": 0},
      "2": {"channel": "", "secret": "", "url": "http://site", "sign": "", "flag": 1},
      "3": {"channel": "c3", "secret": "s3", "url": "http://uc:3", "sign": "", "flag": 0},
      "4": {"channel": "", "secret": "", "url": "http://gs:4", "sign": "w4", "flag": 1001}
    },
    "1": {
      "1": {"channel": "x", "secret": "y", "url": "http://other-sdk", "sign": "", "flag": 0}
    }
  }
})";

TEST_F(GameHttpTable, InitReadsTheSelectedServerInfoMember) {
    ASSERT_TRUE(UseRecord(kRecordSection));
    EXPECT_TRUE(GameHttp::Instance()->Init(setup_));
    struct Row {
        const char* key;
        const char* url;
        const char* channel;
        const char* secret;
        const char* sign;
        bool isHttpPost, isGameServer;
    };
    for (const Row& r : {Row{"1", "http://sdk:1", "c1", "s1", "", false, false},
                         Row{"2", "http://site", "", "", "", true, false},
                         Row{"3", "http://uc:3", "c3", "s3", "", false, false},
                         Row{"4", "http://gs:4", "", "", "w4", true, true}}) {
        auto e = Entry(r.key);
        ASSERT_NE(e, nullptr) << r.key;
        EXPECT_EQ(e->url, r.url);
        EXPECT_EQ(e->channel, r.channel);
        EXPECT_EQ(e->secret, r.secret);
        EXPECT_EQ(e->sign, r.sign);
        EXPECT_EQ(e->isHttpPost, r.isHttpPost) << r.key;
        EXPECT_EQ(e->isGameServer, r.isGameServer) << r.key;
    }
    EXPECT_NE(GameHttp::Instance()->UrlConfig().find("\"url\":\"http://uc:3\""), std::string::npos);
    EXPECT_TRUE(console.Contains("****** GameHttp Init"));
}

TEST_F(GameHttpTable, AnIncompleteServerInfoIsReportedAsAFailure) {
    ASSERT_TRUE(UseRecord(kRecordSection));
    setup_.urlSelector = 1;  // member "1" holds only entry "1"
    EXPECT_FALSE(GameHttp::Instance()->Init(setup_));
    EXPECT_TRUE(console.Contains("###### server_info 1 lacks a complete entry 2"));
    EXPECT_EQ(GameHttp::Instance()->InitError(), "server_info 1 lacks a complete entry 2");
    setup_.urlSelector = 7;
    EXPECT_FALSE(GameHttp::Instance()->Init(setup_));
    EXPECT_TRUE(console.Contains("###### server_info has no entry 7"));
    EXPECT_EQ(GameHttp::Instance()->InitError(), "server_info has no entry 7");
    setup_.urlSelector = 0;
    EXPECT_TRUE(GameHttp::Instance()->Init(setup_));
    EXPECT_EQ(GameHttp::Instance()->InitError(), "");
}

TEST_F(GameHttpTable, AddUrlFlagsChooseSigningAndGameServerAndReplaceTheEntry) {
    struct Case {
        int flag;
        bool isHttpPost, isGameServer;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{1001, true, true},
                          Case{1000, false, true}, Case{11, true, false}}) {
        GameHttp::Instance()->AddUrl("2", "http://e" + std::to_string(c.flag), "", "", "", c.flag);
        auto e = Entry("2");
        EXPECT_EQ(e->url, "http://e" + std::to_string(c.flag));
        EXPECT_EQ(e->isHttpPost, c.isHttpPost) << c.flag;
        EXPECT_EQ(e->isGameServer, c.isGameServer) << c.flag;
    }
}

TEST_F(GameHttpTable, WithoutServerInfoTheBuildSettingsGiveTheTable) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "secrets.json", R"({"game_http.sdk_secret": "sdk-secret",
        "game_http.uc_secret_a": "secret-a", "game_http.uc_secret_b": "secret-b",
        "game_http.uc_secret_c": "secret-c", "game_http.gs_sign": "signword123"})");
    auto build = std::make_shared<BuildSettings>();
    ASSERT_TRUE(build->LoadText(R"({"game_http": {
        "default": {"url_1": "http://d1", "url_2": "http://d2", "url_3": "http://d3", "url_4": "http://d4"},
        "alternate": {"url_1": "http://a1", "url_2": "http://a2", "url_3": "http://a3", "url_4": "http://a4"},
        "sdk_channel": "sdk-channel", "uc_channel_a": "channel-a", "uc_channel_b": "channel-b",
        "uc_channel_c": "channel-c"}})",
                                "test settings"));
    build->SetSecretsFile((dir / "secrets.json").string());
    Services::SetBuild(build);

    struct Case {
        bool isSDK;
        int selector;
        const char* url3;
        const char* channel3;
        const char* secret3;
    };
    for (const Case& c :
         {Case{false, 0, "http://d3", "channel-a", "secret-a"},
          Case{false, 2, "http://a3", "channel-a", "secret-a"},
          Case{true, 1, "http://a3", "channel-b", "secret-b"},
          Case{true, 2, "http://a3", "channel-c", "secret-c"}, Case{true, 0, "http://d3", "", ""}}) {
        setup_.isSDK = c.isSDK;
        setup_.urlSelector = c.selector;
        EXPECT_TRUE(GameHttp::Instance()->Init(setup_));
        auto e3 = Entry("3");
        EXPECT_EQ(e3->url, c.url3) << c.isSDK << c.selector;
        EXPECT_EQ(e3->channel, c.channel3) << c.isSDK << c.selector;
        EXPECT_EQ(e3->secret, c.secret3) << c.isSDK << c.selector;
    }
    auto e1 = Entry("1");
    EXPECT_EQ(e1->channel, "sdk-channel");
    EXPECT_EQ(e1->secret, "sdk-secret");
    EXPECT_FALSE(e1->isHttpPost);
    EXPECT_TRUE(Entry("2")->isHttpPost);
    auto e4 = Entry("4");
    EXPECT_EQ(e4->sign, "signword123");
    EXPECT_TRUE(e4->isHttpPost);
    EXPECT_TRUE(e4->isGameServer);
    EXPECT_FALSE(console.Contains("sdk-secret"));
    EXPECT_FALSE(console.Contains("signword123"));
}

}  // namespace
}  // namespace cove::net

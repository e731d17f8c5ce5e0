// Start-up's wiring: GameHttp builds its table from the package record and the
// game shell's selector once the wiring is installed.
#include <gtest/gtest.h>

#include "net/http/game_http.h"
#include "startup/game.h"
#include "startup/runtime_wiring.h"
#include "startup/version_config.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

constexpr const char* kRecordSection = R"({
  "server_info": {
    "0": {"1": {"channel": "c1", "secret": "s1", "url": "http://sdk:1", "sign": "", "flag": 0}},
    "2": {
      "1": {"channel": "c1", "secret": "s1", "url": "http://sdk:2", "sign": "", "flag": 0},
      "2": {"channel": "", "secret": "", "url": "http://site:2", "sign": "", "flag": 1},
      "3": {"channel": "c3", "secret": "s3", "url": "http://uc:2", "sign": "", "flag": 0},
      "4": {"channel": "", "secret": "", "url": "http://gs:2", "sign": "w4", "flag": 1001}
    }
  }
})";

class RuntimeWiring : public ::testing::Test {
protected:
    void SetUp() override {
        InstallRuntimeWiring();
        ASSERT_TRUE(VersionConfig::SetSection(kRecordSection));
    }
    void TearDown() override {
        VersionConfig::ClearSection();
        Game::Instance()->UrlSelector = 0;
        Game::Instance()->IsSDK = false;
        net::GameHttp::Instance()->SetSetupSource(nullptr);
    }
    test::ConsoleCapture console;
};

TEST_F(RuntimeWiring, TheSetupCarriesTheRecordTheSelectorAndTheLoginFlag) {
    Game::Instance()->UrlSelector = 2;
    Game::Instance()->IsSDK = true;
    net::GameHttp::Setup setup = GameHttpSetup();
    EXPECT_EQ(setup.serverInfo, VersionConfig::GetJson("server_info"));
    EXPECT_EQ(setup.urlSelector, 2);
    EXPECT_TRUE(setup.isSDK);
}

TEST_F(RuntimeWiring, GameHttpInitReadsTheSelectedMemberOfTheRecord) {
    Game::Instance()->UrlSelector = 2;
    EXPECT_TRUE(net::GameHttp::Instance()->Init());
    auto table = net::GameHttp::Instance()->UrlTable();
    ASSERT_TRUE(table.count("4"));
    EXPECT_EQ(table["4"]->url, "http://gs:2");
    // Member "0" lacks entry "2": the failure is the record's, read through the wiring.
    Game::Instance()->UrlSelector = 0;
    EXPECT_FALSE(net::GameHttp::Instance()->Init());
    EXPECT_TRUE(console.Contains("###### server_info 0 lacks a complete entry 2"));
}

}  // namespace
}  // namespace cove

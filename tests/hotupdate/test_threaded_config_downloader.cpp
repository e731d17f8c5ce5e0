// ConfigDownloader against a user centre on loopback, through the game
// packet layer and HttpMono's per-frame delivery, and from a script.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "core/player_prefs_ex.h"
#include "hotupdate/config_downloader.h"
#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "net/http/http_queue.h"
#include "script/all_bindings.h"
#include "script/lua_manager.h"
#include "tests/hotupdate/update_fixture.h"

namespace cove {
namespace {

using Call = std::pair<int, int>;

class ConfigSuite : public test::UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        while (net::HttpQueue::shareSelf().Pop()) {
        }
        mono = net::HttpMono::Instance();
        uc.Get("/debug/vercheckperfile", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(listReply, "application/json");
        });
        uc.Get("/debug/verupdateperfile", [this](const httplib::Request& req, httplib::Response& res) {
            std::string path = req.get_param_value("confver");
            for (int i = 0; i < 5000 && held.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard lock(mutex);
            if (failing.count(path)) {
                failing.erase(path);
                res.status = 500;
                return;
            }
            res.set_content("bytes of " + path, "application/octet-stream");
        });
        uc.Start();
        net::GameHttp::Instance()->AddUrl("3", uc.Base(), "CH", "SECRET", "", 0);
    }
    void TearDown() override {
        held = false;
        UpdateFixture::TearDown();
    }

    void SetList(std::string reply) {
        std::lock_guard lock(mutex);
        listReply = std::move(reply);
    }
    ConfigDownloader Make() {
        return ConfigDownloader([this](int kind, int value) { calls.emplace_back(kind, value); });
    }
    bool WaitCalls(size_t n) {
        return StepUntil([&] { return calls.size() >= n; });
    }
    // Ticks once per frame until the batch ends (Tick gives -3).
    bool RunBatch(ConfigDownloader& cd) {
        return StepUntil([&] { return cd.Tick() == -3; });
    }
    std::string Stored(const std::string& key) {
        std::string value;
        PlayerPrefsEx::GetString(key, value);
        return value;
    }

    test::LoopbackHttpServer uc;
    net::HttpMono* mono = nullptr;
    std::mutex mutex;
    std::string listReply;
    std::set<std::string> failing;
    std::atomic<bool> held{false};
    std::vector<Call> calls;
};

TEST_F(ConfigSuite, AFolderWithoutAMemberIsSkippedAndAFetchedFileIsNotAskedForAgain) {
    SetList(R"({"data":{"ver":"a|b","a":{"x":"d1"}}})");
    ConfigDownloader cd = Make();
    cd.RequestVersionData(7);
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(calls.back(), Call(0, 1));
    auto list = uc.Requests().at(0);
    EXPECT_EQ(list.params.find("sid")->second, "7");
    EXPECT_EQ(list.params.find("pkg")->second, "");
    EXPECT_EQ(list.params.find("preCheck")->second, "0");
    EXPECT_EQ(list.params.find("version")->second, app->appVersion);

    cd.SetIsRunning(true);
    ASSERT_TRUE(RunBatch(cd));
    EXPECT_EQ(calls.back(), Call(2, 0));
    EXPECT_FALSE(cd.IsRunning());
    EXPECT_EQ(test::ReadFileBytes(Saved("a/x")), "bytes of a/x");
    EXPECT_EQ(Stored("a/x"), "d1");

    cd.RequestVersionData(7);
    ASSERT_TRUE(WaitCalls(3));
    EXPECT_EQ(calls.back(), Call(0, 0));
    EXPECT_EQ(cd.Tick(), -2);
}

TEST_F(ConfigSuite, ThreeFilesWithOneFailingReportItThenARetryFinishes) {
    SetList(R"({"data":{"ver":"c","c":{"one":"1","two":"2","three":"3"}}})");
    failing.insert("c/two");
    ConfigDownloader cd = Make();
    cd.RequestVersionData(1);
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(calls.back(), Call(0, 3));

    held = true;
    cd.SetIsRunning(true);
    EXPECT_FLOAT_EQ(cd.Tick(), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(cd.Tick(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(cd.Tick(), 0.0f);
    EXPECT_FLOAT_EQ(cd.Tick(), -1.0f);
    held = false;
    ASSERT_TRUE(RunBatch(cd));
    EXPECT_EQ(calls.back(), Call(1, 1));
    EXPECT_EQ(Stored("c/two"), "") << "a failed file keeps no digest";
    EXPECT_EQ(Stored("c/one"), "1");

    cd.Retry();
    EXPECT_EQ(cd.Count(), 1);
    EXPECT_TRUE(cd.IsRunning());
    ASSERT_TRUE(RunBatch(cd));
    EXPECT_EQ(calls.back(), Call(2, 0));
    EXPECT_EQ(Stored("c/two"), "2");
}

TEST_F(ConfigSuite, TheSixthRequestWaitsWhileFiveAreInFlight) {
    SetList(R"({"data":{"ver":"s","s":{"1":"a","2":"b","3":"c","4":"d","5":"e","6":"f"}}})");
    ConfigDownloader cd = Make();
    cd.RequestVersionData(1);
    ASSERT_TRUE(WaitCalls(1));
    held = true;
    cd.SetIsRunning(true);
    for (int i = 0; i < 5; ++i) EXPECT_GE(cd.Tick(), 0.0f);
    EXPECT_FLOAT_EQ(cd.Tick(), -1.0f);
    EXPECT_EQ(cd.InFlightCount(), 5);
    EXPECT_EQ(cd.QueuedCount(), 1);
    held = false;
    ASSERT_TRUE(RunBatch(cd));
    EXPECT_EQ(calls.back(), Call(2, 0));
}

TEST_F(ConfigSuite, ListFailuresAreReportedByTheirCodes) {
    const std::pair<const char*, int> replies[] = {
        {"not json", -2}, {"[1, 2]", -2}, {"{}", -3}, {R"({"data":{}})", -4}, {R"({"data":{"ver":""}})", -5}};
    ConfigDownloader cd = Make();
    for (const auto& [reply, code] : replies) {
        cd.OnListReply(2, reply);
        EXPECT_EQ(calls.back(), Call(0, code)) << reply;
    }
    cd.OnListReply(1, R"({"data":{"ver":"a","a":{"x":"1"}}})");
    EXPECT_EQ(calls.back(), Call(0, -1)) << "a state other than Finished";
    EXPECT_EQ(cd.QueuedCount(), 0);
}

TEST_F(ConfigSuite, PathsThatLeaveTheDirectoryAreRefused) {
    ConfigDownloader cd = Make();
    cd.OnListReply(2, R"({"data":{"ver":"..|a","..":{"x":"1"},"a":{"../../evil":"2","ok":"3"}}})");
    EXPECT_EQ(calls.back(), Call(0, 1));
    EXPECT_TRUE(console.Contains("###### Refused a config path outside the hot-data directory: [../x]"));
    EXPECT_TRUE(
        console.Contains("###### Refused a config path outside the hot-data directory: [a/../../evil]"));
}

TEST_F(ConfigSuite, AFileThatCannotBeWrittenFailsAndKeepsNoDigest) {
    SetList(R"({"data":{"ver":"w","w":{"f":"9"}}})");
    WriteSaved("w/f/occupied", "a folder stands where the file goes");
    ConfigDownloader cd = Make();
    cd.RequestVersionData(1);
    ASSERT_TRUE(WaitCalls(1));
    cd.SetIsRunning(true);
    ASSERT_TRUE(RunBatch(cd));
    EXPECT_EQ(calls.back(), Call(1, 1));
    EXPECT_EQ(Stored("w/f"), "");
}

TEST_F(ConfigSuite, ScriptsDriveADownloaderThroughTheBindings) {
    SetList(R"({"data":{"ver":"l","l":{"m":"5"}}})");
    RegisterAllBindings();
    LuaManager* lua = LuaManager::Instance();
    lua->Init();
    ASSERT_TRUE(lua->CallLuaDoString(R"(
        CALLS = {}
        cd = ConfigDownloader.New(function(kind, value) CALLS[#CALLS + 1] = kind .. ":" .. value end)
        cd:RequestVersionData(3)
        ENTRY = ConfigDownloader.DownloadData.New("l/m", "m", "5").Path
    )")
                    .ok);
    lua_State* L = lua->LuaEnv()->L();
    auto global = [L](const char* chunk) {
        luaL_dostring(L, chunk);
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return out;
    };
    ASSERT_TRUE(StepUntil([&] { return global("return CALLS[1]") != ""; }));
    EXPECT_EQ(global("return CALLS[1]"), "0:1");
    EXPECT_EQ(global("return ENTRY"), "l/m");
    lua->CallLuaDoString("cd.IsRunning = true");
    ASSERT_TRUE(StepUntil([&] { return global("return tostring(cd:Tick())") == "-3.0"; }));
    EXPECT_EQ(global("return CALLS[2]"), "2:0");
    EXPECT_EQ(global("return tostring(cd.Count)"), "1");
}

}  // namespace
}  // namespace cove

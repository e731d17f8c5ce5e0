// HttpMono and GameHttp as scripts use them: Lua chunks send game packets and
// plain requests to a loopback server; the engine's frames deliver them.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "net/http/http_queue.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/support/test_support.h"

namespace cove {
void RegisterNetHttpBindings(lua_State* L);

namespace {

class ScriptedHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lua::AddBindings(&RegisterNetHttpBindings); }
    void SetUp() override {
        while (net::HttpQueue::shareSelf().Pop()) {
        }
        server.Reply("/sdk", 200, R"({"ok":1})");
        server.Reply("/plain", 200, "plain text");
        server.Reply("/raw", 200, "raw reply");
        server.Start();
        net::GameHttp::Instance()->AddUrl("2", server.Base(), "", "", "word", 1);
        ASSERT_NE(net::HttpMono::Instance(), nullptr);  // its frames deliver the completions
    }

    std::string Global(const char* name) {
        lua_getglobal(env.L(), name);
        size_t length = 0;
        const char* text = lua_type(env.L(), -1) != LUA_TNIL ? luaL_tolstring(env.L(), -1, &length) : nullptr;
        std::string out = text ? std::string(text, length) : "<nil>";
        lua_settop(env.L(), 0);
        return out;
    }
    bool StepUntilGlobal(const char* name) {
        return test::PumpFrames([this] { engine.Step(1.0 / 60); }, [&] { return Global(name) != "<nil>"; });
    }
    void Run(const std::string& chunk) {
        lua::CallResult r = env.DoString(chunk, "test");
        ASSERT_TRUE(r.ok) << r.Describe();
    }

    Engine engine;
    lua::Env env;
    test::LoopbackHttpServer server;
    test::ConsoleCapture console;
};

TEST_F(ScriptedHttp, RoutesAndStepWiseRequestsCallBackIntoLua) {
    Run("base = '" + server.Base() + R"('
        local mono = HttpMono.Instance
        mono:SendToSDK(20001, "/sdk", HttpMono.HTTPMethods.Get, {a = "1"}, function(state, id, text, ext1)
            sdk = table.concat({state, id, text, ext1.tag}, " ")
        end, {tag = "mine"})
        mono:HTTPGet(base .. "/plain", function(failed, code, text) plain = failed .. " " .. code .. " " .. text end)
        mono:GetBytes(base .. "/plain", 1, function(failed, code, bytes) bytes_len = #bytes end)
    )");
    ASSERT_TRUE(StepUntilGlobal("sdk"));
    EXPECT_EQ(Global("sdk"), R"(2 20001 {"ok":1} mine)");
    ASSERT_TRUE(StepUntilGlobal("plain"));
    EXPECT_EQ(Global("plain"), "0 200 plain text");
    ASSERT_TRUE(StepUntilGlobal("bytes_len"));
    EXPECT_EQ(Global("bytes_len"), "10");
}

TEST_F(ScriptedHttp, ScriptsBuildPacketsAndSetTheHeaderTexts) {
    Run(R"(
        local http = GameHttp.Instance
        http.Lang = "fr"
        local p = HttpPacket.New()
        p.Id = 20002
        p.Url = "/raw"
        p.Method = GameHttp.HTTPMethods.Get
        p.Params = {k = "v"}
        p.CallBack = function(state, response)
            raw = state .. " " .. response.StatusCode .. " " .. response:GetUTF8()
        end
        http:SendHttpPacket(p)
        filled = http:AddDeviceParams({res = "", keep = "x"}).res
        -- The script's own table is filled too, plain or ordered.
        local plain = {res = "", keep = "x"}
        http:AddDeviceParams(plain)
        local ordered = OrderedMap()
        ordered:Set("keep", "x")
        ordered:Set("res", "")
        http:AddDeviceParams(ordered)
        assert(http:AddDeviceParams(nil) == nil)
        in_place = plain.res .. " " .. plain.keep .. " " .. ordered:Get("res") .. " " .. ordered:Get("keep")
    )");
    ASSERT_TRUE(StepUntilGlobal("raw")) << ::testing::PrintToString(console.Messages());
    EXPECT_EQ(Global("raw"), "2 200 raw reply");
    EXPECT_EQ(Global("filled"), "1080_1920");
    EXPECT_EQ(Global("in_place"), "1080_1920 x 1080_1920 x");
    EXPECT_EQ(net::GameHttp::Instance()->Lang(), "fr");
    auto seen = server.Requests().back();
    EXPECT_EQ(seen.params.find("lang")->second, "fr");
    EXPECT_EQ(seen.params.find("k")->second, "v");
    net::GameHttp::Instance()->SetLang("");
}

// A header text set to nil reads back empty, as an unset text is sent.
TEST_F(ScriptedHttp, HeaderTextsTakeNilAsEmpty) {
    for (const char* field : {"Version", "Token", "Lang", "UrlConfig"}) {
        const std::string name(field);
        Run("local http = GameHttp.Instance\n"
            "http." + name + " = 'set'\n"
            "was = http." + name + "\n"
            "http." + name + " = nil\n"
            "now = http." + name);
        EXPECT_EQ(Global("was"), "set") << field;
        EXPECT_EQ(Global("now"), "") << field;
    }
}

TEST_F(ScriptedHttp, AFailingLuaCallbackIsLoggedAsTheCallbacksFailure) {
    Run(R"(
        HttpMono.Instance:SendToSDK(20001, "/sdk", 0, {}, function() called = true; error("broken callback") end)
    )");
    ASSERT_TRUE(StepUntilGlobal("called"));
    EXPECT_TRUE(console.Contains("###### InvokeCallback: "));
    EXPECT_TRUE(console.Contains("broken callback"));
}

}  // namespace
}  // namespace cove

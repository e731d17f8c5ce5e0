#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/ui.h"
#include "script/all_bindings.h"
#include "script/lua_manager.h"
#include "startup/game.h"
#include "startup/in_game_console.h"
#include "tests/startup/shell_fixture.h"

namespace cove {
namespace {

using Words = std::vector<std::string>;

TEST(InGameConsoleLine, SplitsAtBlanksAndKeepsQuotedParametersWhole) {
    const std::pair<const char*, Words> cases[] = {
        {"cheat a b c", {"cheat", "a", "b", "c"}},
        {"  cheat   a  ", {"cheat", "a"}},
        {R"(cheat "a b" c)", {"cheat", "a b", "c"}},
        {R"(cheat "say \"hi\"" "back\\slash")", {"cheat", R"(say "hi")", R"(back\slash)"}},
        {R"(cheat "" x)", {"cheat", "", "x"}},
        {R"(cheat "unclosed)", {"cheat", "unclosed"}},
        {"", {}},
    };
    for (const auto& [line, words] : cases) EXPECT_EQ(words, InGameConsole::SplitLine(line)) << line;
}

class ConsoleTest : public ::testing::Test, public test::ShellFixture {};

TEST_F(ConsoleTest, CommandsRunWithPaddedParametersAndRefuseExtraOnes) {
    auto* console = engine->CreateNode("InGameConsole")->AddComponent<InGameConsole>();
    std::vector<Words> runs;
    console->RegisterCommand("cheat", "first", 3, [&](const Words& p) { runs.push_back(p); });
    console->RegisterCommand("cheat", "set some functions", 3, [&](const Words& p) { runs.push_back(p); });
    ASSERT_EQ(1u, console->Commands().size());
    EXPECT_EQ("set some functions", console->FindCommand("cheat")->description);
    EXPECT_TRUE(console->Execute("cheat gold"));
    EXPECT_FALSE(console->Execute("cheat 1 2 3 4"));
    EXPECT_FALSE(console->Execute("nope"));
    EXPECT_EQ((std::vector<Words>{{"gold", "", ""}}), runs);
    EXPECT_TRUE(this->console.Contains("###### console: unknown command nope"));
}

class DebugConsoleTest : public ::testing::Test, public test::ShellFixture {
protected:
    void SetUp() override {
        RegisterAllBindings();
        lua = LuaManager::Instance();
        lua->Init();
        ASSERT_TRUE(
            lua->CallLuaDoString("seen = {}; function DebugConsole(a, b, c) seen = {a, b, c} end").ok);
    }
    std::string Seen(int i) {
        lua_State* L = lua->LuaEnv()->L();
        lua_getglobal(L, "seen");
        lua_rawgeti(L, -1, i);
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 2);
        return out;
    }
    LuaManager* lua = nullptr;
};

TEST_F(DebugConsoleTest, OpenUIDebugEnablesTheCanvasAndCheatReachesTheScriptsVerbatim) {
    Node* node = engine->CreateNode(InGameConsole::DEF_NODE_NAME);
    auto* canvas = node->AddComponent<Canvas>();
    canvas->SetEnabled(false);
    game->OpenUIDebug();
    EXPECT_TRUE(canvas->enabled());
    auto* console = node->GetComponent<InGameConsole>();
    ASSERT_NE(nullptr, console);
    ASSERT_NE(nullptr, console->FindCommand("cheat"));
    EXPECT_EQ(3, console->FindCommand("cheat")->paramCount);

    const std::string breakout = "\"); injected = true; --";
    const std::string lines = "two\nlines\\ and 'quotes'";
    ASSERT_TRUE(console->Execute("cheat", {breakout, lines, ""}));
    EXPECT_EQ(breakout, Seen(1));
    EXPECT_EQ(lines, Seen(2));
    EXPECT_EQ("", Seen(3));
    ASSERT_TRUE(lua->CallLuaDoString("assert(injected == nil)").ok);
}

TEST_F(DebugConsoleTest, WithoutTheNodeOrItsCanvasNothingHappens) {
    game->OpenUIDebug();
    Node* node = engine->CreateNode(InGameConsole::DEF_NODE_NAME);
    game->OpenUIDebug();
    EXPECT_EQ(nullptr, node->GetComponent<InGameConsole>());
}

}  // namespace
}  // namespace cove

// LuaScript's forwarding with its error guards, LogCallback, the hot patch,
// destroyed nodes in scripts, and the callback components.
#include "engine/event_system.h"
#include "engine/lua_engine.h"
#include "engine/ui.h"
#include "script/anim_event.h"
#include "script/button_ex.h"
#include "script/button_pressed.h"
#include "script/lua_script.h"
#include "script/user_data_component.h"
#include "tests/script/script_host_fixture.h"

namespace cove {

using test::ConsoleCapture;

class Forwarding : public test::ScriptHostTest {
public:
    LuaScript* script() { return manager->GetLuaScript(); }

protected:
    // Starts a program whose Main module is `source`.
    void Start(const std::string& source) {
        WriteScript("Main", source + "\nfunction Main() end");
        ConsoleCapture quiet;
        lua::CallResult r = manager->StartLua();
        ASSERT_TRUE(r.ok) << r.message;
    }
    void TearDown() override {
        LuaScript::SetNetworkEventPump([] {});
        ScriptHostTest::TearDown();
    }
};

TEST_F(Forwarding, UpdateGetsFrameTimesAndNetworkEventsComeJustBefore) {
    std::vector<std::string> order;
    LuaScript::SetNetworkEventPump([&] { order.push_back("network"); });
    Start("function Update(dt, udt) log = (log or '') .. string.format('%.3f/%.3f;', dt, udt) end");
    engine->SetTimeScale(0.5);
    Frames(2, 0.1);
    EXPECT_EQ(Global("log"), "0.050/0.100;0.050/0.100;");
    EXPECT_EQ(order, (std::vector<std::string>{"network", "network"}));
}

TEST_F(Forwarding, AFailingNetworkPumpIsReportedByTheUpdateGuardAndUpdateStillRuns) {
    LuaScript::SetNetworkEventPump([] { throw std::runtime_error("pump broke"); });
    Start("function Update() updates = (updates or 0) + 1 end");
    ConsoleCapture capture;
    Frames(2);
    EXPECT_EQ(Global("updates"), "2");
    EXPECT_EQ(capture.Messages(ConsoleMessageType::Error),
              (std::vector<std::string>{"luaUpdate err : pump broke", "luaUpdate err : pump broke"}));
}

TEST_F(Forwarding, WithoutUpdateNoNetworkEventsButLateUpdateStillRuns) {
    int pumps = 0;
    LuaScript::SetNetworkEventPump([&] { ++pumps; });
    Start("function LateUpdate() late = (late or 0) + 1 end function FixedUpdate(step) fixed = step end");
    Frames(3, 0.02);
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(Global("late"), "3");
    EXPECT_EQ(Global("fixed"), "0.02");
}

TEST_F(Forwarding, EveryStepGuardsItsErrorsWithItsPrefix) {
    struct Case {
        const char* global;
        const char* prefix;
        std::function<void(Forwarding&)> trigger;
    } cases[] = {
        {"Update", "luaUpdate err : ", [](Forwarding& t) { t.Frames(1); }},
        {"LateUpdate", "luaLateUpdate err : ", [](Forwarding& t) { t.Frames(1); }},
        {"FixedUpdate", "luaFixedUpdate err : ", [](Forwarding& t) { t.Frames(1, 0.03); }},
        {"OnApplicationQuit", "luaApplicationQuit err : ", [](Forwarding& t) { t.engine->SendApplicationQuit(); }},
        {"OnApplicationPause", "OnApplicationPause err : ", [](Forwarding& t) { t.engine->SendApplicationPause(true); }},
        // Called directly: a line printed from inside the console feed is not fed again.
        {"LogCallback", "luaLogCallback err : ", [](Forwarding& t) { t.script()->LogCallback("failed", "", 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global);
        manager->Dispose();
        manager->Init();
        Start(std::string("function ") + c.global + "() error('boom in " + c.global + "') end");
        ConsoleCapture capture;
        c.trigger(*this);
        Frames(1);  // the frame goes on
        bool found = false;
        for (const auto& line : capture.Lines()) {
            if (line.type != ConsoleMessageType::Error || line.message.rfind(c.prefix, 0) != 0) continue;
            found = true;
            EXPECT_NE(line.message.find(std::string("Main:1: boom in ") + c.global + "\nstack traceback:"),
                      std::string::npos)
                << line.message;
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(Forwarding, LogCallbackGetsErrorsNotWarningsOnceHoweverOftenTheProgramRestarts) {
    Start("seen = {} function LogCallback(msg, stack, kind) seen[#seen + 1] = msg .. '#' .. stack .. '#' .. kind end");
    ConsoleCapture capture;
    Console::Warning("just a warning");
    Console::Log("plain");
    Console::Error("an error");
    Console::Print(ConsoleMessageType::Exception, "an exception", "at somewhere");
    Console::Print(ConsoleMessageType::Assert, "an assertion");
    EXPECT_EQ(Run("result = table.concat(seen, '|')"), "");
    EXPECT_EQ(Global("result"), "an error##0|an exception#at somewhere#4|an assertion##1");
    EXPECT_EQ(script()->LogRegistrations(), 1u);

    // Each RestartLua binds the component twice (through StartLua and once
    // more); the one subscription moves to the new environment.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(manager->RestartLua().ok);
    EXPECT_EQ(script()->LogRegistrations(), 1u);
    Console::Error("after restart");
    EXPECT_EQ(Run("result = table.concat(seen, '|')"), "");
    EXPECT_EQ(Global("result"), "after restart##0");
}

TEST_F(Forwarding, ErrorsFromOtherThreadsDoNotReachScripts) {
    Start("count = 0 function LogCallback() count = count + 1 end");
    ConsoleCapture capture;
    std::thread([] { Console::Error("from a worker"); }).join();
    EXPECT_EQ(Global("count"), "0");
}

TEST_F(Forwarding, HotPatchReplacesTheFrameStepAndIsRemovedAgain) {
    Start("function Update() native = (native or 0) + 1 end");
    Frames(1);
    EXPECT_EQ(Run("cove.HotPatch(LuaScript, 'Update', function(self, dt) patched = (patched or 0) + 1 "
                  "assert(self == LuaManager.Instance.luaScript) end)"),
              "");
    Frames(2);
    EXPECT_EQ(Global("native"), "1");
    EXPECT_EQ(Global("patched"), "2");
    EXPECT_EQ(Run("cove.HotPatch(LuaScript, 'Update', nil)"), "");
    Frames(1);
    EXPECT_EQ(Global("native"), "2");
    EXPECT_EQ(Global("patched"), "2");
}

// The frame steps keep what they found until a patch changes: a second
// patch replaces the first at the next frame, a patch reaches a step the
// script does not define, and a restarted program starts without them.
TEST_F(Forwarding, FrameStepPatchesAreFoundAgainAfterEachChangeAndRestart) {
    Start("function Update() native = (native or 0) + 1 end");
    Frames(1);
    EXPECT_EQ(Run("cove.HotPatch(LuaScript, 'Update', function() first = (first or 0) + 1 end)"), "");
    Frames(1);
    EXPECT_EQ(Run("cove.HotPatch(LuaScript, 'Update', function() second = (second or 0) + 1 end)"), "");
    EXPECT_EQ(Run("cove.HotPatch(LuaScript, 'LateUpdate', function() late = (late or 0) + 1 end)"), "");
    Frames(2);
    EXPECT_EQ(Global("native"), "1");
    EXPECT_EQ(Global("first"), "1");
    EXPECT_EQ(Global("second"), "2");
    EXPECT_EQ(Global("late"), "2");
    ConsoleCapture quiet;
    lua::CallResult restarted = manager->RestartLua();
    ASSERT_TRUE(restarted.ok) << restarted.message;
    Frames(1);
    EXPECT_EQ(Global("native"), "1");  // a fresh environment: the program's own Update, no patches
    EXPECT_EQ(Global("second"), "nil");
    EXPECT_EQ(Global("late"), "nil");
}

// Steps a script does not define are not ticked; a patch installed during
// the Update pass reaches the LateUpdate of every script in the same frame,
// also of scripts whose Update already ran.
TEST_F(Forwarding, UndefinedStepsAreSkippedUntilAPatchDefinesThem) {
    Start("frame = 0 function Update() if frame == 1 and not patched then patched = true "
          "cove.HotPatch(LuaScript, 'LateUpdate', function() late = (late or 0) + 1 end) end end");
    auto* other = engine->CreateNode("other")->AddComponent<LuaScript>();
    ASSERT_TRUE(other->Restart(manager->LuaEnv()).ok);
    Frames(1);
    EXPECT_EQ(script()->TicksWanted(), Component::kUpdateTick);
    EXPECT_EQ(other->TicksWanted(), Component::kUpdateTick);
    EXPECT_EQ(Run("frame = 1"), "");
    Frames(1);
    EXPECT_EQ(Global("late"), "2");
    EXPECT_EQ(other->TicksWanted(), Component::kUpdateTick | Component::kLateUpdateTick);
    EXPECT_EQ(Run("cove.HotPatch(LuaScript, 'LateUpdate', nil)"), "");
    Frames(2);
    EXPECT_EQ(Global("late"), "2");
    EXPECT_EQ(other->TicksWanted(), Component::kUpdateTick);
}

TEST_F(Forwarding, HotPatchReplacesTheConstruction) {
    Start("");
    EXPECT_EQ(Run("cove.HotPatch('LuaScript', 'New', function(self) built = tostring(cove.IsNull(self)) end)"), "");
    Node* other = engine->CreateNode("other");
    other->AddComponent<LuaScript>();
    EXPECT_EQ(Global("built"), "false");
}

TEST_F(Forwarding, ADestroyedNodeIsNullInScriptsAndRaisesOnUse) {
    Start("");
    EXPECT_EQ(Run("node = Node.New('Hero') data = node:AddComponent('UserDataComponent')"), "");
    EXPECT_EQ(Run("assert(node.name == 'Hero') assert(not cove.IsNull(node)) node:Destroy()"), "");
    Frames(1);
    EXPECT_EQ(Run("assert(cove.IsNull(node)) assert(cove.IsNull(data))"), "");
    std::string error = Run("local n = node.name");
    EXPECT_NE(error.find("attempt to use a destroyed Node"), std::string::npos) << error;
    EXPECT_NE(error.find("'Hero'"), std::string::npos) << error;
}

TEST_F(Forwarding, AnimEventsRunTheChunkWithTheTextEscaped) {
    Start("got = {} function AnimationFromCSharp(text) got[#got + 1] = text end");
    Node* hero = engine->CreateNode("Hero");
    auto* anim = hero->AddComponent<AnimEvent>();
    anim->EventLuaCallBackWithGoName(std::string("Hit"));
    anim->EventLuaCallBack(std::string("say \"hi\" \\ end\nline"));
    ConsoleCapture capture;
    anim->EventLuaCallBack(std::string());
    anim->EventLuaCallBack(std::nullopt);
    EXPECT_EQ(Run("assert(got[1] == 'Hit Hero', got[1]) assert(got[2] == 'say \"hi\" \\\\ end\\nline', got[2]) "
                  "assert(#got == 2)"),
              "");
    const std::vector<std::string> lines = capture.Messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& m) { return m.find("###### AnimEvent: Hero") != std::string::npos; }),
              2);
}

TEST_F(Forwarding, AnyAnimEventTextReachesTheScriptUnchanged) {
    Start("got = {} function AnimationFromCSharp(text) got[#got + 1] = text end");
    Node* hero = engine->CreateNode("Hero");
    auto* anim = hero->AddComponent<AnimEvent>();
    const std::vector<std::string> texts = {
        "say \"hi\"",           "back\\slash \\",       "it's",
        "line\nbreak\r\n",      std::string("nul\0" "12", 6), std::string("\0\0", 2),
        "\xC3\xA9t\xC3\xA9 \t", "]] ]=] --",
    };
    for (const std::string& text : texts) anim->EventLuaCallBack(text);
    lua_State* L = manager->LuaEnv()->L();
    lua_getglobal(L, "got");
    ASSERT_EQ(lua_rawlen(L, -1), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        lua_rawgeti(L, -1, static_cast<lua_Integer>(i + 1));
        size_t length = 0;
        const char* got = lua_tolstring(L, -1, &length);
        EXPECT_EQ(std::string(got ? got : "<none>", length), texts[i]) << i;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

TEST_F(Forwarding, CallbackComponentsCallTheScriptsActions) {
    Start("");
    Node* node = engine->CreateNode("Button");
    auto* ex = node->AddComponent<ButtonEx>();
    auto* data = node->AddComponent<UserDataComponent>();
    auto* anim = node->AddComponent<AnimEvent>();
    lua_State* L = manager->LuaEnv()->L();
    lua::PushObject(L, ex);
    lua_setglobal(L, "ex");
    lua::PushObject(L, data);
    lua_setglobal(L, "data");
    lua::PushObject(L, anim);
    lua_setglobal(L, "anim");
    EXPECT_EQ(Run("ex.ActionPointer = function(e, n) clicked = n.name .. ':' .. e.clickCount "
                  "at = e.position.x .. ',' .. e.position.y .. ' from ' .. e.pressPosition.x .. ',' .. e.pressPosition.y end "
                  "data.ParamFun = function(s) fun = s end data.ParamObject = {answer = 42} data.ParamInt = 7 "
                  "anim.callBackIndex = function(i) index = i end"),
              "");
    PointerEventData e;
    e.clickCount = 2;
    e.x = 12;
    e.y = 34;
    e.pressX = 10;
    e.pressY = 30;
    ex->OnPointerClick(e);
    data->ExcuteFun("payload");
    anim->EventCallBackByIndex(5);
    EXPECT_EQ(Run("assert(clicked == 'Button:2') assert(at == '12.0,34.0 from 10.0,30.0', at) assert(fun == 'payload') assert(index == 5) "
                  "assert(data.ParamObject.answer == 42) assert(data.ParamInt == 7)"),
              "");
    EXPECT_EQ(Run("clicked = nil ex.interactable = false"), "");
    ex->OnPointerClick(e);
    EXPECT_EQ(Run("assert(clicked == nil) assert(ex.interactable == false)"), "");
    EXPECT_EQ(data->ParamInt, 7);
}

// Scripts read and set every field of the callback components.
TEST_F(Forwarding, ScriptsReadAndSetEveryFieldOfTheCallbackComponents) {
    Start("");
    Node* node = engine->CreateNode("Fields");
    lua_State* L = manager->LuaEnv()->L();
    lua::PushObject(L, node->AddComponent<AnimEvent>());
    lua_setglobal(L, "anim");
    lua::PushObject(L, node->AddComponent<ButtonPressed>());
    lua_setglobal(L, "press");
    lua::PushObject(L, node->AddComponent<ButtonEx>());
    lua_setglobal(L, "ex");
    lua::PushObject(L, node->AddComponent<UserDataComponent>());
    lua_setglobal(L, "data");
    const char* cases[][3] = {
        {"anim", "callBack", "function() end"},
        {"anim", "callBackIndex", "function(i) end"},
        {"press", "durationThreshold", "0.5"},
        {"press", "buttonPressed", "function() end"},
        {"press", "buttonPressedCallBack", "function() end"},
        {"press", "callIndex", "function(i) end"},
        {"press", "callBackIndex", "function(i) end"},
        {"press", "isPointerDown", "true"},
        {"press", "longPressTriggered", "true"},
        {"press", "timePressStarted", "2.5"},
        {"ex", "ActionPointer", "function(e, n) end"},
        {"data", "ParamInt", "7"},
        {"data", "ParamDouble", "2.25"},
        {"data", "ParamString", "'text'"},
        {"data", "ParamObject", "{}"},
        {"data", "ParamFun", "function(s) end"},
    };
    for (const auto& c : cases) {
        std::string chunk = std::string("local v = ") + c[2] + " " + c[0] + "." + c[1] + " = v " +
                            "local back = " + c[0] + "." + c[1] + " " +
                            "assert(type(back) == type(v) and (type(v) == 'function' or back == v), tostring(back))";
        EXPECT_EQ(Run(chunk), "") << c[0] << "." << c[1];
    }
}

TEST_F(Forwarding, ButtonPressedFiresTheLongPressOnceAndTheReleaseAlways) {
    struct Case {
        double hold;
        int longPresses;
        int releases;
    } cases[] = {{0.25, 1, 1}, {0.1, 0, 1}, {1.0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        Node* node = engine->CreateNode("Press");
        auto* button = node->AddComponent<ButtonPressed>();
        int longPresses = 0, releases = 0;
        button->buttonPressed = [&] { ++longPresses; };
        button->buttonPressedCallBack = [&] { ++releases; };
        Frames(1, 0.05);
        button->OnPointerDown();
        for (double held = 0; held < c.hold - 1e-9; held += 0.05) Frames(1, 0.05);
        button->OnPointerUp();
        Frames(3, 0.05);
        EXPECT_EQ(longPresses, c.longPresses);
        EXPECT_EQ(releases, c.releases);
    }
}

TEST_F(Forwarding, ButtonPressedReleaseFiresAfterThePointerLeft) {
    Node* node = engine->CreateNode("Press");
    auto* button = node->AddComponent<ButtonPressed>();
    int releases = 0;
    button->buttonPressedCallBack = [&] { ++releases; };
    button->OnPointerDown();
    button->OnPointerExit();
    EXPECT_FALSE(button->isPointerDown);
    button->OnPointerUp();
    EXPECT_EQ(releases, 1);
}

// The UI system's pointer events reach the callback components on a hit node.
TEST_F(Forwarding, PointerEventsFromTheUiSystemReachTheButtons) {
    app->screenWidth = 400;
    app->screenHeight = 400;
    Node* canvas = engine->CreateNode("UIRoot");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    Node* node = engine->CreateNode("Press", canvas);
    node->AddComponent<RectTransform>()->sizeDelta = {100, 100};
    node->AddComponent<Image>();
    auto* button = node->AddComponent<ButtonPressed>();
    auto* ex = node->AddComponent<ButtonEx>();
    std::vector<std::string> seen;
    button->buttonPressed = [&] { seen.push_back("long"); };
    button->buttonPressedCallBack = [&] { seen.push_back("release"); };
    ex->ActionPointer = [&](const PointerEventData& e, Node* n) {
        seen.push_back("click " + n->name() + " " + std::to_string(static_cast<int>(e.x)) + " " +
                       std::to_string(e.clickCount));
    };
    EventSystem events{*engine};

    events.PointerDown(0, {200, 200});
    EXPECT_TRUE(button->isPointerDown);
    Frames(6, 0.05);
    events.PointerUp(0, {210, 200});
    EXPECT_EQ(seen, (std::vector<std::string>{"long", "release", "click Press 210 1"}));

    // Pressed, then dragged off the button and released outside: the exit
    // ends the press, the release still fires, no click.
    seen.clear();
    events.PointerDown(0, {200, 200});
    events.PointerMove(0, {390, 390});
    EXPECT_FALSE(button->isPointerDown);
    events.PointerUp(0, {390, 390});
    EXPECT_EQ(seen, std::vector<std::string>{"release"});

    // A ButtonEx is a Button: while it cannot be interacted with, a click
    // reaches no action, and the ordinary click event is never raised.
    seen.clear();
    int ordinaryClicks = 0;
    ex->onClick.AddListener([&] { ++ordinaryClicks; });
    EXPECT_EQ(node->GetComponent<Button>(), ex);
    ex->interactable = false;
    events.PointerDown(0, {200, 200});
    events.PointerUp(0, {200, 200});
    EXPECT_EQ(seen, std::vector<std::string>{"release"});
    ex->interactable = true;
    events.PointerDown(0, {200, 200});
    events.PointerUp(0, {200, 200});
    EXPECT_EQ(seen, (std::vector<std::string>{"release", "release", "click Press 200 1"}));
    EXPECT_EQ(0, ordinaryClicks);
}

}  // namespace cove

// LuaManager: the module loader chain, file naming and decryption, start,
// reload, restart and the per-frame tick.
#include "core/storage_manager.h"
#include "core/xxtea.h"
#include "engine/lua_engine.h"
#include "engine/resources.h"
#include "script/lua_script.h"
#include "script/user_data_component.h"
#include "tests/script/script_host_fixture.h"

namespace cove {

using test::ConsoleCapture;

class Loader : public test::ScriptHostTest {};

TEST_F(Loader, RequiringADottedNameReadsTheFileUnderLuaScripts) {
    WriteScript("a/b", "loaded_from = 'persistent' return 'ab'");
    ConsoleCapture capture;
    EXPECT_EQ(Run("result = require('a.b')"), "");
    EXPECT_EQ(Global("result"), "ab");
    EXPECT_TRUE(capture.Contains("CustomLoader filePath:" + PersistentScript("a/b").string()));
}

TEST_F(Loader, EncryptedAndPlainFilesBothLoad) {
    ASSERT_TRUE(XXTEA::SetEncryptKey(std::string("COVESIGN"), std::string("0123456789abcdef")));
    auto encrypted = XXTEA::Encrypt("return 'secret module'");
    auto encryptedWithMark = XXTEA::Encrypt("\xEF\xBB\xBFreturn 'marked secret'");
    ASSERT_TRUE(encrypted && XXTEA::IsHasHeader(*encrypted) && encryptedWithMark);
    struct Case {
        const char* module;
        const char* path;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"plain", "plain", "return 'plain module'", "plain module"},
        {"enc.mod", "enc/mod", *encrypted, "secret module"},
        // An editor's UTF-8 byte-order mark in front of the source.
        {"marked", "marked", "\xEF\xBB\xBFreturn 'marked module'", "marked module"},
        {"enc.marked", "enc/marked", *encryptedWithMark, "marked secret"},
    };
    for (const Case& c : cases) WriteScript(c.path, c.bytes);
    ConsoleCapture capture;
    for (const Case& c : cases) {
        EXPECT_EQ(Run(std::string("result = require('") + c.module + "')"), "") << c.module;
        EXPECT_EQ(Global("result"), c.expected);
    }
}

TEST_F(Loader, AFileThatCannotBeDecryptedFailsTheRequire) {
    ASSERT_TRUE(XXTEA::SetEncryptKey(std::string("COVESIGN"), std::string("0123456789abcdef")));
    WriteScript("broken", "COVESIGN");  // the header alone
    ConsoleCapture capture;
    std::string error = Run("require('broken')");
    EXPECT_NE(error.find("cannot decrypt script 'broken'"), std::string::npos) << error;
}

TEST_F(Loader, AMissingModulePrintsBothLinesAndFallsToTheNextLoaders) {
    ConsoleCapture capture;
    std::string error = Run("require('a.b')");
    EXPECT_NE(error.find("module 'a.b' not found"), std::string::npos) << error;
    EXPECT_EQ(capture.Messages(ConsoleMessageType::Error), std::vector<std::string>{"lua not exist \xEF\xBC\x9A" "a/b"});
    EXPECT_EQ(capture.Messages(ConsoleMessageType::Warning), std::vector<std::string>{"###### load \xEF\xBC\x9A" "a/b"});

    // A copy shipped in the streaming folder is found after the custom loader.
    std::filesystem::create_directories(StreamingScript("a/b").parent_path());
    test::WriteFileBytes(StreamingScript("a/b"), "return 'shipped'");
    EXPECT_EQ(Run("result = require('a.b')"), "");
    EXPECT_EQ(Global("result"), "shipped");
}

TEST_F(Loader, NativeLibrariesComeBeforeScriptsAndPersistentBeforeShipped) {
    WriteScript("rapidjson", "return 'a script named rapidjson'");
    WriteScript("both", "return 'persistent'");
    std::filesystem::create_directories(StreamingScript("both").parent_path());
    test::WriteFileBytes(StreamingScript("both"), "return 'shipped'");
    ConsoleCapture capture;
    EXPECT_EQ(Run("json, lpeg, both = require('rapidjson'), require('lpeg'), require('both')"), "");
    EXPECT_EQ(Run("assert(type(json.encode) == 'function') assert(lpeg.match(lpeg.P('a'), 'a') == 2)"), "");
    EXPECT_EQ(Global("both"), "persistent");
}

// A module is taken from the first place that has it: the persistent
// hot-data folder, the app's built-in scripts, then the streaming folder.
TEST_F(Loader, EachModuleComesFromTheFirstPlaceThatHasIt) {
    Resources builtin(home / "resources");
    Resources* before = engine->BuiltinResources();
    engine->SetBuiltinResources(&builtin);
    auto writeTo = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        test::WriteFileBytes(file, text);
    };
    auto builtinScript = [&](const std::string& path) {
        return home / "resources" / "LuaScripts" / (path + ".lua.bytes");
    };
    struct Case {
        const char* module;
        const char* path;
        bool persistent, builtin, streaming;
        const char* expected;
    } cases[] = {
        {"all.three", "all/three", true, true, true, "persistent"},
        {"not.persistent", "not/persistent", false, true, true, "builtin"},
        {"shipped.only", "shipped/only", false, false, true, "streaming"},
    };
    for (const Case& c : cases) {
        if (c.persistent) WriteScript(c.path, "return 'persistent'");
        if (c.builtin) writeTo(builtinScript(c.path), "return 'builtin'");
        if (c.streaming) writeTo(StreamingScript(c.path), "return 'streaming'");
    }
    ConsoleCapture capture;
    for (const Case& c : cases) {
        EXPECT_EQ(Run(std::string("result = require('") + c.module + "')"), "") << c.module;
        EXPECT_EQ(Global("result"), c.expected) << c.module;
    }
    engine->SetBuiltinResources(before);
}

// The runtime-wide enums are global tables, as well as members of their classes.
TEST_F(Loader, TheSharedEnumsAreGlobalsWithTheirValues) {
    struct Case {
        const char* member;
        int value;
    } cases[] = {
        {"LogLevel.NONE", 0},
        {"LogLevel.DEBUG", 1},
        {"LogLevel.INFO", 2},
        {"LogLevel.WARNING", 4},
        {"LogLevel.ERROR", 8},
        {"LogLevel.EXCEPT", 16},
        {"LogLevel.CRITICAL", 32},
        {"HTTPRequestStates.Initial", 0},
        {"HTTPRequestStates.Sending", 1},
        {"HTTPRequestStates.Finished", 2},
        {"HTTPRequestStates.Error", 3},
        {"HTTPRequestStates.RequestTimeout", 4},
        {"HTTPRequestStates.GatewayTimeOut", 5},
        {"HTTPRequestStates.TimedOut", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(std::string("value = ") + c.member), "") << c.member;
        EXPECT_EQ(Global("value"), std::to_string(c.value)) << c.member;
    }
    EXPECT_EQ(Run("assert(LogMan.LogLevel.ERROR == LogLevel.ERROR)"), "");
}

TEST_F(Loader, CustomLoaderChangesTheNameItIsGiven) {
    WriteScript("x/y", "return 1");
    ConsoleCapture capture;
    std::string name = "x.y";
    auto bytes = LuaManager::CustomLoader(name);
    EXPECT_EQ(name, "x/y");
    EXPECT_EQ(bytes, "return 1");
    EXPECT_EQ(Run("bytes, changed = LuaManager.CustomLoader('x.y')"), "");
    EXPECT_EQ(Global("bytes"), "return 1");
    EXPECT_EQ(Global("changed"), "x/y");
}

TEST_F(Loader, ChunksRunUnderTheChunkNameAndErrorsComeBack) {
    lua::CallResult r = manager->CallLuaDoString("error('bad')");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "[string \"chunk\"]:1: bad");
    // Scripts calling the manager see the error raised.
    EXPECT_EQ(Run("ok, err = pcall(function() LuaManager.Instance:CallLuaDoString('error(\"inner\")') end)"), "");
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_NE(Global("err").find("[string \"chunk\"]:1: inner"), std::string::npos);
}

TEST_F(Loader, StartLuaRunsMainOnceAndBindsTheForwardingComponent) {
    WriteScript("Main", "main_calls = 0 function Main() main_calls = main_calls + 1 end function Update() end");
    ConsoleCapture capture;
    EXPECT_FALSE(manager->IsGameStart);
    EXPECT_TRUE(manager->StartLua().ok);
    EXPECT_TRUE(manager->IsGameStart);
    EXPECT_EQ(Global("main_calls"), "1");
    ASSERT_NE(manager->GetLuaScript(), nullptr);
    EXPECT_TRUE(manager->GetLuaScript()->luaUpdate.Valid());
}

TEST_F(Loader, AFailingMainLeavesTheGameUnstarted) {
    struct Case {
        const char* source;
        const char* fragment;
    } cases[] = {
        {"error('no main module')", "no main module"},
        {"function Main() error('main failed') end", "main failed"},
        {"Update = 3 function Main() end", "global 'Update' is a number, not a function"},
    };
    for (const Case& c : cases) {
        WriteScript("Main", c.source);
        ConsoleCapture capture;
        manager->Dispose();
        manager->Init();
        lua::CallResult r = manager->StartLua();
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_NE(r.message.find(c.fragment), std::string::npos) << r.message;
        bool boundUpdate = manager->GetLuaScript() && manager->GetLuaScript()->luaUpdate.Valid();
        EXPECT_FALSE(boundUpdate) << c.source;
        if (std::string(c.source).find("Update = 3") == std::string::npos) {
            EXPECT_FALSE(manager->IsGameStart);
        }
    }
}

TEST_F(Loader, ReloadRunsTheModuleFileAgain) {
    WriteScript("counter", "runs = (runs or 0) + 1 return runs");
    ConsoleCapture capture;
    EXPECT_EQ(Run("require('counter') require('counter')"), "");
    EXPECT_EQ(Global("runs"), "1");
    EXPECT_TRUE(manager->ReloadCallLuaScript("counter").ok);
    EXPECT_EQ(Global("runs"), "2");
}

TEST_F(Loader, RestartLeavesANewEnvironmentWithMainRunOnce) {
    WriteScript("Main", "runs = (runs or 0) + 1 function Main() main_calls = (main_calls or 0) + 1 end");
    ConsoleCapture capture;
    ASSERT_TRUE(manager->StartLua().ok);
    Run("marker = 'old'");
    lua::Env* before = manager->LuaEnv();
    lua::Function oldFn;
    {
        std::string error;
        Run("function probe() return 1 end");
        oldFn = *before->GlobalFunction("probe", error);
    }
    ASSERT_TRUE(manager->RestartLua().ok);
    EXPECT_NE(manager->LuaEnv(), nullptr);
    EXPECT_EQ(Global("marker"), "nil");
    EXPECT_EQ(Global("runs"), "1");
    EXPECT_EQ(Global("main_calls"), "1");
    EXPECT_TRUE(manager->IsGameStart);
    EXPECT_FALSE(oldFn.Valid());
    EXPECT_FALSE(oldFn.Call().ran);
    Frames(1);  // the old environment is freed on the next frame
}

TEST_F(Loader, RestartsDoNotLeakFunctionReferences) {
    WriteScript("Main", "function Main() end function Update() end function LogCallback() end");
    ConsoleCapture capture;
    ASSERT_TRUE(manager->StartLua().ok);
    Frames(1);
    int64_t live = lua::Value::LiveCount();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(manager->RestartLua().ok);
    Frames(1);
    EXPECT_EQ(lua::Value::LiveCount(), live);
}

TEST_F(Loader, RestartFromInsideAScriptIsSafe) {
    WriteScript("Main", "function Main() end function Update() LuaManager.Instance:RestartLua() after = 'still running' end");
    ConsoleCapture capture;
    ASSERT_TRUE(manager->StartLua().ok);
    Frames(3);
    EXPECT_TRUE(manager->IsGameStart);
    EXPECT_TRUE(capture.Messages(ConsoleMessageType::Error).empty());
}

// Restarts, Initialize and reloads asked for from inside a start, a frame or
// a callback: each is carried out once, outside the start that asked.
TEST_F(Loader, RestartsAskedForByTheProgramNeverNestInsideAStart) {
    struct Case {
        const char* name;
        const char* main;
        int frames;
        int mainLoads;     // the file "Main" was read this often in all
        bool gameStarted;  // after the frames
    } cases[] = {
        {"Main restarts", "function Main() LuaManager.Instance:RestartLua() end", 3, 1 + 3, true},
        {"Main restarts twice",
         "function Main() LuaManager.Instance:RestartLua() LuaManager.Instance:RestartLua() end", 2, 1 + 2,
         true},
        {"Main initializes", "function Main() LuaManager.Instance:Initialize() end", 3, 1, false},
        {"Main starts", "function Main() LuaManager.Instance:StartLua() end", 2, 1, true},
        {"Main reloads itself while loading",
         "LuaManager.Instance:ReloadCallLuaScript('Main') function Main() end", 3, 1 + 3, true},
        {"Update restarts every frame",
         "function Main() end function Update() LuaManager.Instance:RestartLua() end", 4, 1 + 4, true},
    };
    for (const Case& c : cases) {
        WriteScript("Main", c.main);
        manager->Dispose();
        manager->Init();
        ConsoleCapture capture;
        ASSERT_TRUE(manager->StartLua().ok) << c.name;
        Frames(c.frames);
        int loads = 0;
        for (const std::string& line : capture.Messages())
            if (line.find("CustomLoader filePath:") == 0 && line.ends_with("/Main.lua.bytes")) ++loads;
        EXPECT_EQ(loads, c.mainLoads) << c.name;
        EXPECT_EQ(manager->IsGameStart, c.gameStarted) << c.name;
        EXPECT_TRUE(capture.Messages(ConsoleMessageType::Error).empty()) << c.name;
        ASSERT_NE(manager->LuaEnv(), nullptr) << c.name;
        EXPECT_EQ(Run("alive = 1 + 1"), "") << c.name;  // the game runs on
        EXPECT_EQ(Global("alive"), "2") << c.name;
    }
}

TEST_F(Loader, ARestartFromACallbackHappensOncePerCall) {
    WriteScript("Main", "function Main() end");
    ASSERT_TRUE(manager->StartLua().ok);
    Node* node = engine->CreateNode("Restarter");
    auto* data = node->AddComponent<UserDataComponent>();
    auto bind = [&] {
        lua::PushObject(manager->LuaEnv()->L(), data);
        lua_setglobal(manager->LuaEnv()->L(), "data");
        ASSERT_EQ(Run("data.ParamFun = function() LuaManager.Instance:RestartLua() end"), "");
    };
    ConsoleCapture capture;
    for (int i = 0; i < 3; ++i) {
        bind();
        lua::Env* before = manager->LuaEnv();
        data->ExcuteFun("restart");
        EXPECT_NE(manager->LuaEnv(), before) << i;
        Frames(1);
    }
    int loads = 0;
    for (const std::string& line : capture.Messages())
        if (line.find("CustomLoader filePath:") == 0) ++loads;
    EXPECT_EQ(loads, 3);
    EXPECT_TRUE(manager->IsGameStart);
    EXPECT_TRUE(capture.Messages(ConsoleMessageType::Error).empty());
}

TEST_F(Loader, AFullCollectionRunsEveryThousandthFrame) {
    struct Case {
        int frames;
        int64_t collections;
    } cases[] = {{999, 0}, {1, 1}, {999, 1}, {1, 2}};
    for (const Case& c : cases) {
        Frames(c.frames);
        EXPECT_EQ(manager->LuaEnv()->FullCollections(), c.collections) << "at frame " << engine->Time().frameCount;
    }
}

TEST_F(Loader, InitCreatesAnEnvironmentOnlyWhenThereIsNone) {
    lua::Env* env = manager->LuaEnv();
    manager->Init();
    EXPECT_EQ(manager->LuaEnv(), env);
    manager->Dispose();
    EXPECT_EQ(manager->LuaEnv(), nullptr);
    EXPECT_TRUE(manager->CallLuaDoString("x = 1").ok);  // nothing to run
    EXPECT_FALSE(manager->CallLuaDoString("x = 1").ran);

    TaskScheduler::TaskId id = manager->StartTask(manager->Initialize());
    EXPECT_NE(manager->LuaEnv(), nullptr);
    EXPECT_TRUE(engine->Tasks().IsRunning(id));
    Frames(1);
    EXPECT_FALSE(engine->Tasks().IsRunning(id));
}

}  // namespace cove

namespace cove {

// The game data server's restart reply reaches the script program through the
// environment the manager created.
TEST_F(Loader, ASaveReplyAskingForARestartRunsTheDebugConsoleCommand) {
    ASSERT_EQ(Run("restart_args = nil function DebugConsole(cmd, a, b) restart_args = cmd .. a .. b end"), "");
    StorageManager::Instance().OnSaveReply(2, R"({"info":{"result":"3"}})");
    EXPECT_EQ(Global("restart_args"), "restart00");
    ASSERT_EQ(Run("restart_args = nil"), "");
    StorageManager::Instance().OnSaveReply(2, R"({"info":{"result":"0"}})");
    EXPECT_EQ(Global("restart_args"), "nil");
}

}  // namespace cove

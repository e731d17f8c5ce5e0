#include "tools/cove_lua/cove_lua_runner.h"

#include <lua.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/task.h"
#include "core/runtime_session.h"
#include "engine/engine.h"
#include "engine/pointer_replay.h"
#include "engine/resources.h"
#include "files/file_utility.h"
#include "net/tcp/network_event_mgr.h"
#include "platform/services.h"
#include "script/all_bindings.h"
#include "script/lua_manager.h"
#include "script/lua_script.h"
#include "tools/cove_cli/tool_cli.h"
#include "tools/cove_lua/package_record.h"
#include "startup/runtime_wiring.h"

namespace cove::tools {

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed at the end.
class TemporaryHome {
public:
    TemporaryHome() {
        std::string pattern = (fs::temp_directory_path() / "cove-lua-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~TemporaryHome() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void SetArgTable(lua_State* L, const LuaRunOptions& options) {
    lua_createtable(L, static_cast<int>(options.args.size()), 2);
    lua_pushstring(L, "cove-lua");
    lua_rawseti(L, -2, -1);
    lua_pushstring(L, options.file.c_str());
    lua_rawseti(L, -2, 0);
    for (size_t i = 0; i < options.args.size(); ++i) {
        lua_pushstring(L, options.args[i].c_str());
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setglobal(L, "arg");
}

// Modules beside the file: "a.b" is <folder>/a/b.lua.
void AddFolderLoader(lua::Env& env, const fs::path& folder) {
    env.AddLoader(
        [folder](std::string& name, std::string&) -> std::optional<std::string> {
            std::string relative = name;
            for (char& c : relative)
                if (c == '.') c = '/';
            fs::path file = folder / (relative + ".lua");
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) return std::nullopt;
            return FileUtility::SafeReadAllBytes(file.string());
        },
        "the script's folder");
}

// SIGTERM asks for an orderly quit at the next frame (the exit code of a
// process ended by it), so saves and uploads in flight are not lost.
constexpr int kStopSignalExitCode = 128 + SIGTERM;
std::atomic<bool> stopSignalled{false};

extern "C" void OnStopSignal(int) {
    stopSignalled = true;
}

Task QuitOnStopSignal(Engine& engine) {
    while (!stopSignalled.load()) co_await NextFrame{};
    engine.Quit(kStopSignalExitCode);
}

Task StopAfterSeconds(Engine& engine, double seconds) {
    co_await WaitSeconds{seconds};
    engine.Quit(0);
}

struct NetworkSession {
    NetworkSession() { net::NetworkEventMgr::Start(); }
    ~NetworkSession() { net::NetworkEventMgr::Stop(); }
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;
};

int Fail(const std::string& what, const lua::CallResult& r) {
    std::fprintf(stderr, "cove-lua: %s: %s\n", what.c_str(), r.message.c_str());
    if (!r.traceback.empty()) std::fprintf(stderr, "%s\n", r.traceback.c_str());
    return 1;
}

// A first line that begins with '#' ("#!/usr/bin/env lua") is skipped, as
// the stand-alone interpreter does; its line break stays, so that line
// numbers in messages still match the file.
void SkipHashLine(std::string& source) {
    if (!source.empty() && source.front() == '#') source.erase(0, source.find('\n'));
}

bool DefinesMain(lua_State* L) {
    bool defined = lua_getglobal(L, "Main") == LUA_TFUNCTION;
    lua_pop(L, 1);
    return defined;
}

int Run(const LuaRunOptions& options, const std::string& home) {
    if (std::string unsafe = UnsafeSecretsFile(home); !unsafe.empty()) {
        std::fprintf(stderr, "cove-lua: %s\n", unsafe.c_str());
        return 1;
    }
    DesktopOptions desktop;
    desktop.appHome = home;
    desktop.packagePath = options.package.empty() ? (fs::path(home) / "package").string()
                                                  : fs::absolute(options.package).lexically_normal().string();
    std::error_code ec;
    fs::create_directories(desktop.packagePath, ec);
    if (!Services::InstallDesktop(desktop)) {
        std::fprintf(stderr, "cove-lua: cannot prepare the app home %s\n", home.c_str());
        return 1;
    }

    // The logger and the background worker, as the game shell starts them.
    RuntimeSession session(Services::App().PersistentDataPath());
    Resources resources(fs::path(desktop.packagePath) / "Resources");
    Engine engine;
    engine.SetFastMode(options.fast);
    if (!options.package.empty()) {
        engine.SetBuiltinResources(&resources);
        if (!LoadPackageRecord()) return 1;
    }
    // As the game shell does at start-up, so that scripts' connections get
    // their events; stopped on every way out, before the engine goes.
    NetworkSession network;
    bool scriptChoseCode = false;
    Services::App().SetQuitHandler([&engine, &scriptChoseCode](int code) {
        scriptChoseCode = true;
        engine.Quit(code);
    });
    RegisterAllBindings();
    InstallRuntimeWiring();

    std::string replayError;
    if (!options.replay.empty() && !PointerReplay::Install(engine, options.replay, replayError)) {
        std::fprintf(stderr, "cove-lua: %s\n", replayError.c_str());
        return 1;
    }
    std::optional<std::string> source = FileUtility::SafeReadAllBytes(options.file);
    if (source) SkipHashLine(*source);
    if (!source) {
        std::fprintf(stderr, "cove-lua: cannot read %s\n", options.file.c_str());
        return 1;
    }
    LuaManager* manager = LuaManager::Instance();
    manager->Init();
    lua::Env& env = *manager->LuaEnv();
    AddFolderLoader(env, fs::absolute(options.file).parent_path());
    SetArgTable(env.L(), options);

    if (auto r = env.DoBuffer(*source, "@" + options.file, options.args); !r.ok) return Fail("error", r);
    // As a game's program starts: the file is its "Main" module.
    if (!engine.QuitRequested() && DefinesMain(env.L()))
        if (auto r = env.DoString("Main()", "=Main()"); !r.ok) return Fail("Main() raised", r);
    manager->IsGameStart = true;
    if (auto r = manager->InitLuaScript(); !r.ok) return Fail("cannot bind the script's globals", r);
    if (engine.QuitRequested()) {
        // The quit waits for requests in flight while the engine still stands.
        session.End();
        return engine.ExitCode();
    }

    if (options.seconds) engine.Tasks().Start(StopAfterSeconds(engine, *options.seconds));
    stopSignalled = false;
    std::signal(SIGTERM, &OnStopSignal);
    engine.Tasks().Start(QuitOnStopSignal(engine));
    // Run sends OnApplicationQuit once, however the run ends; saves asked
    // for until then are written before the process ends.
    int64_t errorsBefore = LuaScript::RaisedErrorCount();
    int code = engine.Run(options.frames.value_or(0));
    session.End();
    int64_t raised = LuaScript::RaisedErrorCount() - errorsBefore;
    if (code == 0 && !scriptChoseCode && raised > 0) {
        std::fprintf(stderr, "cove-lua: the script raised %lld error%s (printed above); exit code 1\n",
                     static_cast<long long>(raised), raised == 1 ? "" : "s");
        return 1;
    }
    return code;
}

// Runs, then ends the services (the web client's transfers among them)
// before the process's exit handlers tear down what they may still use.
int RunAndEndServices(const LuaRunOptions& options, const std::string& home) {
    int code = Run(options, home);
    Services::Reset();
    return code;
}

}  // namespace

int RunLuaFile(const LuaRunOptions& options) {
    if (!options.home.empty()) return RunAndEndServices(options, options.home);
    TemporaryHome home;
    if (home.path().empty()) {
        std::fprintf(stderr, "cove-lua: cannot create a temporary app home\n");
        return 1;
    }
    return RunAndEndServices(options, home.path());
}

}  // namespace cove::tools

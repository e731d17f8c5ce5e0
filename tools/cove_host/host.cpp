#include "tools/cove_host/host.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "base/console.h"
#include "core/runtime_session.h"
#include "engine/engine.h"
#include "engine/pointer_replay.h"
#include "engine/reflection.h"
#include "engine/resources.h"
#include "engine/scene_loader.h"
#include "platform/services.h"
#include "script/lua_manager.h"
#include "tools/cove_cli/tool_cli.h"
#include "tools/cove_host/click_driver.h"
#include "tools/cove_host/live_reload.h"
#include "tools/cove_host/pause_signals.h"
#include "tools/cove_host/startup_report.h"

namespace cove {

namespace {

std::atomic<bool> stopRequested{false};

// Turns an outside stop request (a signal) into a quit at a frame boundary.
class HostStopWatch : public Component {
    COVE_COMPONENT(HostStopWatch)

protected:
    void Update() override {
        if (stopRequested.exchange(false)) node()->engine()->Quit(kHostStopped);
    }
};

}  // namespace

COVE_REGISTER_COMPONENT(HostStopWatch) {}

Host::Host(HostOptions options) : options_(std::move(options)) {}

void Host::RequestStop() {
    stopRequested = true;
}

bool Host::Setup(Engine& engine) {
    namespace fs = std::filesystem;
    if (options_.appHome.empty()) {
        Console::Error("cove-host: no app home given");
        return false;
    }
    DesktopOptions desktop;
    desktop.appHome = options_.appHome;
    desktop.packagePath = fs::absolute(options_.packagePath).lexically_normal().string();
    if (std::string unsafe = tools::UnsafeSecretsFile(options_.appHome); !unsafe.empty()) {
        Console::Error("cove-host: " + unsafe);
        return false;
    }
    if (!Services::InstallDesktop(desktop)) {
        Console::Error("cove-host: cannot prepare the app home " + options_.appHome);
        return false;
    }
    // First of all, as the boot order says: the logger, then the worker.
    session_.emplace(Services::App().PersistentDataPath());
    BuildSettings& build = Services::Build();
    Services::App().SetQuitHandler([&engine](int code) { engine.Quit(code); });

    engine.SetTargetFrameRate(static_cast<int>(build.GetInt("target_frame_rate", 60)));
    engine.SetFastMode(options_.fast);

    std::string scene = options_.scene;
    if (scene.empty()) {
        auto first = build.Get("first_scene");
        if (!first) {
            Console::Error("cove-host: the build settings name no \"first_scene\"");
            return false;
        }
        scene = (fs::path(desktop.packagePath) / *first).string();
    }
    LuaManager::SetStartFailureObserver([this, &engine](const std::string& step, const lua::CallResult& r) {
        Console::Error("cove-host: start-up stopped at the Lua program: " + step + " failed: " + r.message);
        luaStartFailure_ = kHostLuaStartFailed;
        engine.Quit(kHostLuaStartFailed);
    });
    if (!SceneLoader::LoadSceneInto(engine, scene)) {
        Console::Error("cove-host: start-up stopped at the first scene: " + scene + " did not load");
        return false;
    }
    Node* watch = engine.CreateNode("HostStopWatch");
    engine.KeepAcrossScenes(watch);
    watch->AddComponent<HostStopWatch>();
    watch->AddComponent<HostPauseWatch>();
    StartupReport* report = watch->AddComponent<StartupReport>();
    report->web = WatchedWebClient::Install();
    report->luaFrames = options_.luaFrames;
    // The update's progress as one line, on a terminal.
    progress_.emplace(::isatty(STDOUT_FILENO) == 1);
    ClickDriver::Install(engine, options_.clicks);
    if (options_.reloadCommands) watch->AddComponent<LiveReload>();
    std::string error;
    if (!options_.replay.empty() && !PointerReplay::Install(engine, options_.replay, error)) {
        Console::Error("cove-host: " + error);
        return false;
    }
    return true;
}

int Host::Run() {
    int code = RunEngine();
    // The services (the web client's transfers among them) end here, after
    // the engine and before the process's exit handlers tear down what they
    // may still use.
    session_.reset();
    progress_.reset();
    Services::Reset();
    return code;
}

int Host::RunEngine() {
    stopRequested = false;
    Engine engine;
    Resources resources(std::filesystem::path(options_.packagePath) / "Resources");
    engine.SetBuiltinResources(&resources);
    bool ready = Setup(engine);
    int code = ready ? Outcome(engine, engine.Run(options_.frameLimit)) : kHostSetupFailed;
    LuaManager::SetStartFailureObserver(nullptr);
    if (!ready) return code;
    // Saves asked for until the quit are written before the process ends.
    session_->End();
    Console::Log("****** cove-host: stopped after " + std::to_string(engine.Time().frameCount) +
                 " frames, exit code " + std::to_string(code));
    Services::App().SetQuitHandler(nullptr);
    return code;
}

int Host::Outcome(Engine& engine, int code) {
    if (luaStartFailure_) return *luaStartFailure_;
    Node* watch = engine.FindNode("HostStopWatch", true);
    StartupReport* report = watch ? watch->GetComponent<StartupReport>() : nullptr;
    // A quit asked for by the game or a signal keeps its code; the rest is
    // a frame budget that ran out.
    if (engine.QuitRequested() && !(report && report->luaFramesDone)) return code;
    if (auto step = report ? report->WhatStartupWaitsFor() : std::nullopt) {
        Console::Error("cove-host: the frame budget ended before the Lua program started; start-up waits for " +
                       *step);
        return kHostStartupIncomplete;
    }
    ClickDriver* clicks = engine.FindComponentOfType<ClickDriver>(true);
    if (clicks && !clicks->pending.empty()) {
        Console::Error("cove-host: the frame budget ended before the button \"" + clicks->pending.front() +
                       "\" (--click) appeared");
        return kHostClickMissing;
    }
    return code;
}

}  // namespace cove

#include "tools/cove_host/host.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>

#include "base/console.h"
#include "core/runtime_session.h"
#include "engine/engine.h"
#include "engine/pointer_replay.h"
#include "engine/reflection.h"
#include "engine/resources.h"
#include "engine/scene_loader.h"
#include "engine/sorting_layers.h"
#include "engine/ui_dump.h"
#include "platform/desktop/file_push_notices.h"
#include "platform/services.h"
#include "render/screen_renderer.h"
#include "render/sdl_window.h"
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

// The package's sorting layers ("sorting_layers.json"); only "Default" without the file.
void LoadSortingLayers(const std::string& packagePath) {
    std::filesystem::path file = std::filesystem::path(packagePath) / "sorting_layers.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        SortingLayers::SetCurrent(SortingLayers());
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto layers = SortingLayers::Parse(text, &error);
    if (!layers) {
        Console::Error("cove-host: " + file.string() + ": " + error + " (only \"Default\" is used)");
        SortingLayers::SetCurrent(SortingLayers());
        return;
    }
    SortingLayers::SetCurrent(std::move(*layers));
}

}  // namespace

COVE_REGISTER_COMPONENT(HostStopWatch) {}

bool ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    auto number = [](const std::string& part, int& out) {
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoi(part);
        return out >= 1 && out <= 16384;
    };
    int w = 0, h = 0;
    if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

Host::Host(HostOptions options) : options_(std::move(options)) {}

Host::~Host() = default;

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
    desktop.screenWidth = options_.screenWidth;
    desktop.screenHeight = options_.screenHeight;
    desktop.screenSizeFixed = true;
    if (std::string unsafe = tools::UnsafeSecretsFile(options_.appHome); !unsafe.empty()) {
        Console::Error("cove-host: " + unsafe);
        return false;
    }
    if (!Services::InstallDesktop(desktop)) {
        Console::Error("cove-host: cannot prepare the app home " + options_.appHome);
        return false;
    }
    // The desktop shows no notices: the ones a previous run scheduled are listed instead.
    if (auto* notices = dynamic_cast<FilePushNotices*>(PushNotices::Current()); notices && !notices->Scheduled().empty())
        notices->ListOnConsole();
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
    LoadSortingLayers(desktop.packagePath);
    if (!SetupDrawing(engine)) return false;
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

bool Host::SetupDrawing(Engine& engine) {
    // Always there, so that a script's capture or read-back can ask for a
    // frame; it opens a graphics context only when something asks.
    render::BuildOptions options;
    options.width = options_.screenWidth;
    options.height = options_.screenHeight;
    renderer_ = std::make_unique<render::ScreenRenderer>(engine, options);
    if (!options_.snapshot.empty()) renderer_->SetSnapshotFrame(options_.frameLimit);
    if (!options_.window) return true;
    int w = options_.windowWidth, h = options_.windowHeight;
    if (w <= 0 || h <= 0) {
        double scale = std::min(1.0, 1280.0 / options_.screenHeight);
        w = std::max(1, static_cast<int>(options_.screenWidth * scale));
        h = std::max(1, static_cast<int>(options_.screenHeight * scale));
    }
    std::string error;
    window_ = render::SdlWindow::Open(w, h, "Cove", &error);
    if (!window_) {
        Console::Error("cove-host: " + error);
        return false;
    }
    renderer_->SetContinuous(true);
    renderer_->SetAfterDraw([this, &engine] {
        window_->Present(renderer_->ReadScreen());
        window_->PumpEvents(engine, options_.screenWidth, options_.screenHeight);
    });
    return true;
}

bool Host::WriteOutputs(Engine& engine) {
    bool ok = true;
    std::string error;
    if (!options_.snapshot.empty()) {
        if (renderer_->WriteSnapshot(options_.snapshot, &error)) {
            Console::Log("****** cove-host: snapshot written to " + options_.snapshot);
        } else {
            Console::Error("cove-host: snapshot: " + error);
            ok = false;
        }
    }
    if (!options_.dumpUi.empty() && !WriteUiTree(engine, options_.screenHeight, options_.dumpUi, &error)) {
        Console::Error("cove-host: --dump-ui: " + error);
        ok = false;
    }
    return ok;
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
    // The window and the renderer hold the engine: they go before it, however the run ends.
    struct DrawingGuard {
        Host& host;
        ~DrawingGuard() {
            host.window_.reset();
            host.renderer_.reset();
        }
    } drawingGuard{*this};
    Resources resources(std::filesystem::path(options_.packagePath) / "Resources");
    engine.SetBuiltinResources(&resources);
    bool ready = Setup(engine);
    int code = ready ? Outcome(engine, engine.Run(options_.frameLimit)) : kHostSetupFailed;
    LuaManager::SetStartFailureObserver(nullptr);
    if (!ready) return code;
    if (!WriteOutputs(engine) && code == 0) code = kHostSetupFailed;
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

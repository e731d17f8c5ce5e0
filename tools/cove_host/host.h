#pragma once
// The host program's run: install the desktop services, start the logger
// and the background worker (in the boot order), load the first scene named
// by the build settings, run the frame loop until quit, then drain the
// worker so that saves asked for before the quit are written. SIGTSTP and
// SIGCONT become pause and resume (see pause_signals.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime_session.h"
#include "tools/cove_host/download_progress.h"

namespace cove::render {
class ScreenRenderer;
class SdlWindow;
}  // namespace cove::render

namespace cove {

class Engine;

struct HostOptions {
    // The app home (persistent data, per-install key, secrets file).
    std::string appHome;
    // The app package: build_settings.json, the scenes and "Resources/".
    std::string packagePath = ".";
    // A scene file to load instead of the build settings' "first_scene".
    std::string scene;
    // Stop after this many frames (0: until quit).
    int64_t frameLimit = 0;
    // Stop this many frames after the Lua program started (0: no such limit);
    // like a frame budget, it ends the run with 0 or with a missing --click.
    int64_t luaFrames = 0;
    // Frames back to back, each with the frame time of the target rate.
    bool fast = false;
    // A pointer replay file to play (engine/pointer_replay.h); empty: none.
    std::string replay;
    // Buttons to press by node name, in order, each once it appears (--click).
    std::vector<std::string> clicks;
    // The screen in pixels (--screen WxH); it wins over the build settings'.
    int screenWidth = 1080;
    int screenHeight = 1920;
    // A PNG of the last frame (with a frame limit, of that frame); empty: none.
    std::string snapshot;
    // A window showing the frames (--window[=WxH]); 0 x 0: the screen size
    // scaled to fit 1280 pixels of height.
    bool window = false;
    int windowWidth = 0;
    int windowHeight = 0;
    // The UI tree as JSON at the end of the run; empty: none.
    std::string dumpUi;
    // Take rebuilt scripts and tables from commands on standard input
    // (live_reload.h).
    bool reloadCommands = false;
};

// Parses "WxH" ("1080x1920"); false for anything else or a side outside 1..16384.
bool ParseSize(const std::string& text, int& width, int& height);

// Exit codes of the host itself; a game's own quit code passes through.
// Each comes with one console line saying how far start-up got.
inline constexpr int kHostSetupFailed = 70;        // no app home, the first scene or the replay failed
inline constexpr int kHostStartupIncomplete = 71;  // the frame budget ended before the Lua program started
inline constexpr int kHostLuaStartFailed = 72;     // "Main" failed to load, or Main() raised
inline constexpr int kHostClickMissing = 73;       // a --click button never appeared within the budget
inline constexpr int kHostStopped = 130;           // SIGINT or SIGTERM

class Host {
public:
    explicit Host(HostOptions options);
    ~Host();

    // Sets up and runs; returns the process exit code.
    int Run();
    // Asks a running host to stop after the current frame (signal handlers).
    static void RequestStop();

private:
    int RunEngine();
    bool Setup(Engine& engine);
    bool SetupDrawing(Engine& engine);
    // The snapshot and the UI dump; false when one could not be written.
    bool WriteOutputs(Engine& engine);
    // The exit code once the frame loop has ended with `code`.
    int Outcome(Engine& engine, int code);

    HostOptions options_;
    std::optional<RuntimeSession> session_;
    std::optional<int> luaStartFailure_;
    std::optional<DownloadProgress> progress_;
    std::unique_ptr<render::ScreenRenderer> renderer_;
    std::unique_ptr<render::SdlWindow> window_;
};

}  // namespace cove

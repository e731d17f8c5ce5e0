#pragma once
// The host program's run: install the desktop services, start the logger
// and the background worker (in the boot order), load the first scene named
// by the build settings, run the frame loop until quit, then drain the
// worker so that saves asked for before the quit are written. SIGTSTP and
// SIGCONT become pause and resume (see pause_signals.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime_session.h"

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
    // Frames back to back, each with the frame time of the target rate.
    bool fast = false;
    // A pointer replay file to play (engine/pointer_replay.h); empty: none.
    std::string replay;
    // Buttons to press by node name, in order, each once it appears (--click).
    std::vector<std::string> clicks;
};

// Exit codes of the host itself; a game's own quit code passes through.
inline constexpr int kHostSetupFailed = 70;

class Host {
public:
    explicit Host(HostOptions options);

    // Sets up and runs; returns the process exit code.
    int Run();
    // Asks a running host to stop after the current frame (signal handlers).
    static void RequestStop();

private:
    int RunEngine();
    bool Setup(Engine& engine);

    HostOptions options_;
    std::optional<RuntimeSession> session_;
};

}  // namespace cove

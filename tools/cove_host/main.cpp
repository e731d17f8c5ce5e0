// cove-host: runs the game's first scene headless.
#include <csignal>

#include <iostream>

#include <CLI/CLI.hpp>

#include "engine/reflection.h"
#include "script/all_bindings.h"
#include "startup/runtime_wiring.h"
#include "tools/cove_cli/tool_cli.h"
#include "tools/cove_host/host.h"
#include "tools/cove_host/pause_signals.h"

int main(int argc, char** argv) {
    cove::HostOptions options;
    CLI::App cli{"Runs the game's first scene headless until it quits"};
    cli.add_option("--app-home", options.appHome, "folder for persistent data, keys and secrets");
    cli.add_option("--package", options.packagePath,
                   "the app package folder (build_settings.json, Resources/)")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--scene", options.scene,
                   "a scene file to load instead of the build settings' first scene");
    cli.add_option("--frames", options.frameLimit, "stop after this many frames (0: until quit)")
        ->check(cove::tools::WholeNumberAtLeast(0));
    cli.add_option("--lua-frames", options.luaFrames,
                   "stop this many frames after the Lua program started (a smoke test's budget)")
        ->check(cove::tools::WholeNumberAtLeast(1));
    cli.add_flag("--fast", options.fast, "run frames back to back with a fixed frame time");
    cli.add_option("--replay", options.replay, "play the pointer events of this replay file")
        ->check(CLI::ExistingFile);
    cli.add_option("--click", options.clicks,
                   "press the button whose node has this name once it appears (repeatable, in order)")
        ->allow_extra_args(false);
    auto sizeCheck = [](const std::string& v) {
        int w = 0, h = 0;
        return v.empty() || cove::ParseSize(v, w, h) ? std::string() : std::string("expected WxH, such as 1080x1920");
    };
    std::string screen;
    cli.add_option("--screen", screen, "the screen in pixels, WxH (default 1080x1920)")->check(sizeCheck);
    cli.add_option("--snapshot", options.snapshot,
                   "write a PNG of the last frame (with --frames N, of frame N)");
    std::string window;
    cli.add_option("--window", window, "show the frames in a window (optionally of WxH pixels)")
        ->expected(0, 1)
        ->check(sizeCheck);
    cli.add_option("--dump-ui", options.dumpUi, "write the UI tree as JSON at the end of the run");
    bool listComponents = false;
    cli.add_flag("--list-components", listComponents,
                 "print the component types this host can load, then exit");
    cli.add_flag("--reload-commands", options.reloadCommands,
                 "take rebuilt scripts and tables named on standard input into the running game (cove run --watch)");
    cove::tools::LogOptions log;
    cove::tools::AddLogOptions(cli, log);
    cove::tools::SetUpCommandLine(
        cli, "cove-host",
        "  0    the game quit, or the frame budget ended with the Lua program running\n"
        "  N    the code the game gave to Application.Quit\n"
        "  2    bad command line (a usage line is printed)\n"
        "  70   set-up failed: no app home, an unsafe secrets file, the first scene or the replay did not load;\n"
        "       or the --snapshot or --dump-ui file could not be written\n"
        "  71   the frame budget ended before the Lua program started (the line names the step it waits for)\n"
        "  72   \"Main\" did not load, or Main() raised\n"
        "  73   the frame budget ended before a --click button appeared\n"
        "  130  stopped by SIGINT or SIGTERM\n");
    if (auto code = cove::tools::ParseCommandLine(cli, argc, argv)) return *code;
    cove::tools::ApplyLogOptions(log);
    if (!screen.empty()) cove::ParseSize(screen, options.screenWidth, options.screenHeight);
    if (cli.count("--window") > 0) {
        options.window = true;
        if (!window.empty()) cove::ParseSize(window, options.windowWidth, options.windowHeight);
    }
    // Every component type registered, the subsystems wired, the shell installed.
    cove::InstallRuntimeWiring();
    if (listComponents) {
        for (const cove::ComponentType* type : cove::ComponentRegistry::All())
            std::cout << type->name << "\n";
        return 0;
    }

    std::signal(SIGINT, [](int) { cove::Host::RequestStop(); });
    std::signal(SIGTERM, [](int) { cove::Host::RequestStop(); });
    cove::HostPauseWatch::InstallSignalHandlers();
    // The game's scripts start in an environment with every script-facing class.
    cove::RegisterAllBindings();
    return cove::Host(options).Run();
}

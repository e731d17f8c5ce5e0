// cove-lua [options] FILE.lua [args]: runs a Lua file with every binding of
// the runtime and drives the frame loop. See cove_lua_runner.h.
#include <CLI/CLI.hpp>

#include "tools/cove_lua/cove_lua_runner.h"

int main(int argc, char** argv) {
    CLI::App app{"Runs a Lua file in a fresh script environment with every binding of the runtime"};
    cove::tools::LuaRunOptions options;
    int64_t frames = 0;
    double seconds = 0;
    app.add_flag("--fast", options.fast, "run frames back to back instead of paced to the frame rate");
    auto* framesOpt = app.add_option("--frames", frames, "stop after N frames")->check(CLI::PositiveNumber);
    auto* secondsOpt =
        app.add_option("--seconds", seconds, "stop after S seconds of game time")->check(CLI::PositiveNumber);
    app.add_option("--home", options.home, "the app home (default: a fresh temporary folder)");
    app.add_option("--package", options.package,
                   "a package folder: its build settings and built-in resources are used and its record is "
                   "loaded with the secret \"record_key\" before the file runs")
        ->check(CLI::ExistingDirectory);
    app.add_option("--replay", options.replay, "play the pointer events of this replay file")
        ->check(CLI::ExistingFile);
    app.add_option("file", options.file, "the Lua file to run")->required();
    app.add_option("args", options.args, "arguments for the script (the global 'arg')");
    app.prefix_command(false);
    app.positionals_at_end(true);
    CLI11_PARSE(app, argc, argv);
    if (*framesOpt) options.frames = frames;
    if (*secondsOpt) options.seconds = seconds;
    return cove::tools::RunLuaFile(options);
}

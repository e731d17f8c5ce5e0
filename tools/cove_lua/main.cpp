// cove-lua [options] FILE.lua [args]: runs a Lua file with every binding of
// the runtime and drives the frame loop. See cove_lua_runner.h.
#include <iostream>

#include <CLI/CLI.hpp>

#include "bridge/api_catalog.h"
#include "bridge/lua_env.h"
#include "script/all_bindings.h"
#include "tools/cove_cli/tool_cli.h"
#include "tools/cove_lua/cove_lua_runner.h"

namespace {

// Every class the bindings declare, as JSON. Environments are made twice:
// the second registration names, in each argument, classes that the first
// had not declared yet.
int PrintApi() {
    cove::RegisterAllBindings();
    cove::lua::ApiCatalog::StartRecording();
    for (int pass = 0; pass < 2; ++pass) cove::lua::Env env;
    cove::lua::ApiCatalog::StopRecording();
    std::cout << cove::lua::ApiCatalog::ToJson();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs a Lua file in a fresh script environment with every binding of the runtime, the way a "
                 "game's \"Main\" module runs: the file, then Main() when it defines one, then the frame loop"};
    cove::tools::LuaRunOptions options;
    int64_t frames = 0;
    double seconds = 0;
    bool api = false;
    app.add_flag("--fast", options.fast, "run frames back to back instead of paced to the frame rate");
    auto* framesOpt = app.add_option("--frames", frames, "stop after N frames")
                          ->check(cove::tools::WholeNumberAtLeast(1));
    auto* secondsOpt = app.add_option("--seconds", seconds, "stop after S seconds of game time")
                           ->check(cove::tools::NumberAbove(0));
    app.add_option("--app-home,--home", options.home, "the app home (default: a fresh temporary folder)");
    app.add_option("--package", options.package,
                   "a package folder: its build settings and built-in resources are used and its record is "
                   "loaded with the secret \"record_key\" before the file runs")
        ->check(CLI::ExistingDirectory);
    app.add_option("--replay", options.replay, "play the pointer events of this replay file")
        ->check(CLI::ExistingFile);
    app.add_flag("--api", api, "print every bound class, operation, field and argument kind as JSON, then exit");
    app.add_option("file", options.file, "the Lua file to run (a first line beginning with '#' is skipped)");
    app.add_option("args", options.args, "arguments for the script (the global 'arg')");
    app.prefix_command(false);
    app.positionals_at_end(true);
    cove::tools::LogOptions log;
    cove::tools::AddLogOptions(app, log);
    cove::tools::SetUpCommandLine(app, "cove-lua",
                                  "  0  the run ended (a limit, or Application.Quit(0)) without a script error\n"
                                  "  N  the code the script gave to Application.Quit\n"
                                  "  1  the file or Main() raised, or a later call raised and the script chose "
                                  "no code, or set-up failed\n"
        "  2  bad command line (a usage line is printed)\n");
    if (auto code = cove::tools::ParseCommandLine(app, argc, argv)) return *code;
    cove::tools::ApplyLogOptions(log);
    if (api) return PrintApi();
    if (options.file.empty()) {
        std::cerr << "cove-lua: no Lua file given\n"
                  << CLI::Formatter().make_usage(&app, "cove-lua") << "Run with --help for more.\n";
        return cove::tools::kExitUsage;
    }
    if (*framesOpt) options.frames = frames;
    if (*secondsOpt) options.seconds = seconds;
    return cove::tools::RunLuaFile(options);
}

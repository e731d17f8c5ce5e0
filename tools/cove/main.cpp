// cove: the game team's loop. `cove new DIR` makes a project, `cove run
// PROJECT` builds, serves and plays it (project_run.h).
#include <cstdio>

#include <CLI/CLI.hpp>

#include "startup/runtime_wiring.h"
#include "tools/cove/project_new.h"
#include "tools/cove/project_run.h"
#include "tools/cove_cli/tool_cli.h"

// Sets up both subcommands, parses once, then either makes a project or fills RunOptions and hands
// over to RunProject, whose result becomes the exit code.
int main(int argc, char** argv) {
    // The build checks templates, which name component types.
    cove::RegisterRuntimeComponents();
    CLI::App app{"cove: make a game project, and run it from source with a dev server and live reload"};
    // Exactly one subcommand is needed, so after parsing, a run without `new` must be `run`.
    app.require_subcommand(1);

    std::string newDir;
    auto* create = app.add_subcommand("new", "make a game project that builds and runs with no error line");
    create->add_option("DIR", newDir, "the project folder to make (absent or empty)")->required();

    cove::tools::RunOptions run;
    // The options are bound to these strings by reference and fill them during parsing, so they
    // have to outlive it.
    std::string project, secrets, work;
    auto* runCmd = app.add_subcommand(
        "run", "build the project, serve it and play it with cove-host; other flags go to cove-host unchanged");
    runCmd->add_option("PROJECT", project, "the project folder (holding cove.json)")
        ->required()
        ->check(CLI::ExistingDirectory);
    runCmd->add_option("--secrets", secrets, "the keys file (default: ~/.config/cove/keys/<package>.json, made once)");
    runCmd->add_option("--work", work, "build, device and server folder (default: ~/.cache/cove/<package>)");
    runCmd->add_flag("--watch", run.watch, "rebuild on every saved change and reload it into the running game");
    runCmd->add_flag("--reinstall", run.reinstall, "install the package on the device afresh (a new app home)");
    // Flags unknown to `run` are kept instead of refused; remaining() collects them below for
    // cove-host.
    runCmd->allow_extras();
    // Lets flags follow PROJECT as well as come before it.
    runCmd->positionals_at_end(false);

    cove::tools::SetUpCommandLine(app, "cove",
                                  "  0   done (cove run: the game quit with 0, or its frame budget ended)\n"
                                  "  N   cove run: cove-host's exit code (cove-host --help lists them)\n"
                                  "  1   cove new: the project could not be made\n"
        "  2   bad command line (a usage line is printed)\n"
                                  "  64  cove run: set-up failed (project, keys, tools or dev server)\n"
                                  "  65  cove run: the project does not build (errors printed)\n");
    // A value means that the program ends here with that code; none means that parsing succeeded
    // and the work can start.
    if (auto code = cove::tools::ParseCommandLine(app, argc, argv)) return *code;

    if (*create) {
        std::string error;
        if (!cove::tools::CreateProject(newDir, error)) {
            std::fprintf(stderr, "cove: %s\n", error.c_str());
            return 1;
        }
        std::printf("cove: made the project %s; run it with: cove run %s\n", newDir.c_str(), newDir.c_str());
        return 0;
    }
    // Made absolute and tidied by text alone, so the path no longer depends on the current folder.
    run.project = std::filesystem::absolute(project).lexically_normal();
    // Left empty when the flag is not given, which RunProject takes as a request for its default
    // path.
    run.secrets = secrets;
    run.work = work;
    run.hostArgs = runCmd->remaining();
    return cove::tools::RunProject(run);
}

// cove-devserver: every server a Cove game talks to, on one machine, with
// faults on demand; `cove-devserver ctl …` commands a running one.
#include <signal.h>
#include <CLI/CLI.hpp>

#include <cstdio>

#include "tools/cove_cli/tool_cli.h"
#include "tools/cove_devserver/ctl_client.h"
#include "tools/cove_devserver/dev_server.h"

namespace {

int RunServer(cove::devserver::DevServerOptions options) {
    // Every thread inherits the blocked signals; the main thread takes them
    // with sigwait and stops the servers in order.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    cove::devserver::DevServer server(std::move(options));
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "cove-devserver: %s\n", error.c_str());
        server.Stop();
        return 1;
    }
    const auto& a = server.addresses();
    std::printf(
        "content %s\nkey     %s\nuc      %s\ngs      %s\nsdk     %s\ntcp     %s\nstatus  %s/_status\n",
        a.content.c_str(), a.key.empty() ? "(off: --dev-keys)" : a.key.c_str(), a.uc.c_str(), a.gs.c_str(),
        a.sdk.c_str(), a.tcp.c_str(), a.content.c_str());
    std::fflush(stdout);
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    std::fprintf(stderr, "cove-devserver: stopping (signal %d)\n", signalNumber);
    server.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "cove-devserver: the content, key, user centre, game data, login SDK and TCP servers of a build"};
    cove::devserver::DevServerOptions options;
    std::string build, data, addresses;
    app.add_option("--build", build, "output folder of cove-pack build (content/ and servers/)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--data", data, "state folder (SQLite file, logs); default BUILD/devserver-data");
    app.add_option("--addresses", addresses, "write the servers' addresses to this JSON file");
    app.add_flag("--dev-keys", options.service.devKeys,
                 "serve the development key endpoint (hands out the record key)");
    app.add_flag("--free-ports", options.freePorts, "listen on free ports instead of the table's");
    app.add_option("--seed", options.seed, "seed of probabilistic faults")->capture_default_str();
    app.add_option("--fault", options.faults,
                   "fault rule SERVER:KIND[=VALUE][,path=P][,count=N][,p=X] (repeatable)");
    app.add_option("--stale-seconds", options.service.staleSeconds, "largest accepted time stamp age")
        ->check(CLI::Range(1, 86400 * 365))
        ->capture_default_str();
    app.add_option("--threads", options.service.threads, "worker threads per HTTP server")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    app.add_option("--pbkdf2-iterations", options.service.passwordIterations, "password hash iterations")
        ->check(CLI::Range(1000, 100000000))
        ->capture_default_str();

    auto* ctl = app.add_subcommand("ctl", "command a running dev server");
    std::string ctlData;
    ctl->add_option("--data", ctlData, "the running server's state folder")->required();
    ctl->require_subcommand(1);
    std::string user, spec, server;
    ctl->add_subcommand("restart", "the user's next save reply orders a restart")
        ->add_option("USER", user, "user id or name (see /_status)")
        ->required();
    ctl->add_subcommand("fault", "add a fault rule")->add_option("SPEC", spec, "fault rule")->required();
    ctl->add_subcommand("clear", "remove fault rules")->add_option("SERVER", server, "only this server's");
    ctl->add_subcommand("state", "addresses, faults and users as JSON");

    cove::tools::SetUpCommandLine(app, "cove-devserver",
                                  "  0  stopped by SIGINT or SIGTERM, or the ctl command succeeded\n"
                                  "  1  the servers could not start, or the ctl command failed\n"
        "  2  bad command line (a usage line is printed)\n");
    if (auto code = cove::tools::ParseCommandLine(app, argc, argv)) return *code;
    if (*ctl) {
        std::string command, argument;
        for (const char* name : {"restart", "fault", "clear", "state"})
            if (ctl->got_subcommand(name)) command = name;
        argument = command == "restart" ? user : command == "fault" ? spec : server;
        auto result = cove::devserver::RunCtl(ctlData, command, argument);
        std::printf("%s\n", result.text.c_str());
        return result.ok ? 0 : 1;
    }
    if (build.empty()) {
        std::fprintf(stderr, "cove-devserver: --build DIR is required\n");
        return 2;
    }
    options.buildDir = build;
    options.dataDir = data;
    options.addressesFile = addresses;
    return RunServer(std::move(options));
}

#pragma once
// A program `cove` starts and waits for: the dev server and the host.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cove::tools {

class ChildProcess {
public:
    struct Options {
        bool pipeStdin = false;  // Write() feeds its standard input
        std::string outputFile;  // stdout and stderr to this file; empty: this process's
    };

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is stopped (SIGTERM, then SIGKILL) and reaped.
    ~ChildProcess();

    // Starts argv[0] (a path) with the arguments; none, with `error`, when it cannot.
    static std::optional<ChildProcess> Start(const std::vector<std::string>& argv, const Options& options,
                                             std::string& error);

    // The exit code once the child has ended (128 + N after signal N); none while it runs.
    std::optional<int> Poll();
    // Waits for the end; the exit code.
    int Wait();
    void Signal(int signal);
    // SIGTERM, then SIGKILL after `graceSeconds`; the exit code.
    int Stop(double graceSeconds);
    // One write to the child's standard input; false when it is closed.
    bool Write(std::string_view text);

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::optional<int> code_;
};

}  // namespace cove::tools

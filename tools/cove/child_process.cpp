/*
 * Starts one program with posix_spawn and follows it until its exit code is known. The object owns
 * the process id and the write end of the child's input pipe. Poll and Wait collect the status
 * with waitpid and keep it in code_; after that nothing waits for or signals the id again, since
 * the system may give it to another process. Signal, Stop and the destructor all rely on this.
 */
#include "tools/cove/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace cove::tools {

namespace {

// Exit 3 gives 3, and an end by SIGKILL (9) gives 137.
int CodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), stdin_(other.stdin_), code_(other.code_) {
    // The emptied object's destructor must find nothing to stop or close, or returning a child
    // from Start would end it.
    other.pid_ = -1;
    other.stdin_ = -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !code_) Stop(5);
    if (stdin_ >= 0) ::close(stdin_);
}

std::optional<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, const Options& options,
                                                std::string& error) {
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child, while the dup2 copy on its standard
    // input stays open.
    if (options.pipeStdin && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeStdin) posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    if (!options.outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        // File actions run in the order added, so stderr copies the stdout opened just before.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ChildProcess child;
    // Returns the error number itself instead of setting errno, and does not search PATH.
    int failed = ::posix_spawn(&child.pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (options.pipeStdin) {
        ::close(pipeFds[0]);
        child.stdin_ = pipeFds[1];
    }
    if (failed != 0) {
        child.pid_ = -1;
        error = "cannot start " + argv[0] + ": " + std::strerror(failed);
        return std::nullopt;
    }
    return child;
}

std::optional<int> ChildProcess::Poll() {
    if (code_ || pid_ <= 0) return code_;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) code_ = CodeOf(status);
    return code_;
}

int ChildProcess::Wait() {
    while (!code_ && pid_ > 0) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, 0);
        if (done == pid_) code_ = CodeOf(status);
        else if (done < 0 && errno != EINTR) code_ = 1;
    }
    return code_.value_or(1);
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !Poll()) ::kill(pid_, signal);
}

int ChildProcess::Stop(double graceSeconds) {
    Signal(SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    while (!Poll() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!Poll()) Signal(SIGKILL);
    return Wait();
}

bool ChildProcess::Write(std::string_view text) {
    while (stdin_ >= 0 && !text.empty()) {
        // A pipe may take only part of the text, so the loop sends the rest. SIGPIPE must be
        // ignored, as RunProject does, for a closed pipe to give false here.
        ssize_t put = ::write(stdin_, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        text.remove_prefix(static_cast<size_t>(put));
    }
    return stdin_ >= 0;
}

}  // namespace cove::tools

// `cove run --watch` on a project from `cove new`: the wall time from a
// saved change of a script to the running game's line saying it reloaded
// the module (the rebuild, the hand-over and the reload). The goal is well
// under a second; the row's limit is 2 s.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>

// Drives a child process and times script edits by the lines it prints. BM_WatchReload makes a
// project in a temporary folder, starts it through Watched and waits until the game says it is
// running; each iteration then rewrites one script and waits for its reload line. Watched joins
// the child's output and error streams in one pipe, and WaitFor consumes that stream in order, so
// a line matched for one change cannot count for the next.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A child whose standard output and error are read line by line.
class Watched {
public:
    Watched(const std::vector<std::string>& argv) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // posix_spawn does not search PATH, so argv[0] has to be a path to the program. A failed
        // spawn resets pid_ to -1, which makes Started() false and keeps the destructor from
        // signalling or waiting.
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent has closed its write end by now, so read() can report the end of the output
        // once no child process holds the pipe.
        out_ = fds[0];
    }
    ~Watched() {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // Reads until a line holds `text`; false at the end of the output or after `seconds`.
    bool WaitFor(const std::string& text, double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Whole lines already buffered are searched before the pipe is read again. Each one is
            // erased even when it does not match; a partial last line stays until its newline
            // arrives.
            for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.find(text) != std::string::npos) return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

void BM_WatchReload(benchmark::State& state) {
    char pattern[] = "/tmp/cove-bench-reload-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) return state.SkipWithError("no temporary folder");
    const fs::path work = made;
    ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);
    const std::string cove = COVE_PROGRAM;
    const fs::path project = work / "bench";
    if (std::system((cove + " new " + project.string() + " > /dev/null").c_str()) != 0)
        return state.SkipWithError("cove new failed");
    {
        // The inner block ends the child before the work folder is removed below.
        Watched run({cove, "run", project.string(), "--watch", "--frames", "0"});
        if (!run.Started() || !run.WaitFor("[game] running, frame", 120))
            return state.SkipWithError("the game did not start");
        const fs::path title = project / "scripts/ui/title.lua";
        std::ifstream in(title);
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int variant = 0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            // Each edit starts from the original text, so the script does not grow. Only the
            // number in the trailing Lua comment differs, which changes the bytes but not what the
            // module does.
            std::ofstream(title, std::ios::trunc) << original << "-- variant " << ++variant << "\n";
            if (!run.WaitFor("cove-host: reloaded script ui.title", 30)) {
                state.SkipWithError("no reload line");
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);
}
BENCHMARK(BM_WatchReload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

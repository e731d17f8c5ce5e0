// The content server as an HTTP server, on one 4 KB file:
//  - 2,000 GETs on one kept-alive connection against 2,000 GETs that each
//    open a new connection;
//  - 100 kept-alive connections with 200 GETs each, against nginx serving
//    the same file in the same run (skipped when nginx is not installed:
//    scripts/install-deps bench);
//  - the slowest of 200 ordinary GETs while 300 clients trickle their
//    headers a byte at a time (reported as the benchmark's time).
// Every client is a plain socket with TCP_NODELAY; any failed request fails
// the benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/tools/cove_devserver/loopback_client.h"
#include "tools/cove_devserver/dev_server.h"

// Measures small-file GETs over plain sockets against a server started for each benchmark. Running
// writes a one-file build and starts the dev server on it, while Nginx serves the same content
// tree from a child process. Connect and GetOnce are the client side of every case, so both
// servers face the same request and the same check of the reply. Finish publishes the counts and
// turns any failed request into a failed benchmark. The build folder is shared by name within the
// process, so a server has to stop and its folder go before the next benchmark writes its own.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace ds = cove::devserver;
namespace fs = std::filesystem;

constexpr size_t kFileSize = 4096;
// Has to match the file WriteBuild puts under `content`, which is also nginx's root, so one path
// works for both servers.
constexpr const char* kPath = "/1.0.0/bench.bin";

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A minimal build whose content tree holds the one file. The folders are
// readable by all: nginx's workers may run as another user.
fs::path WriteBuild() {
    // The name depends only on the process id, so a second call in this process deletes and
    // rewrites the same folder. Two builds therefore cannot be in use at once.
    auto root = fs::temp_directory_path() / ("cove-devserver-http-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Write(root / "content" / "1.0.0" / "bench.bin", std::string(kFileSize, 'c'));
    Write(root / "servers/servers.json",
          R"({"app_version":"1.0.0","content":"http://127.0.0.1:0","key":"","uc":"http://127.0.0.1:0",
              "gs":"http://127.0.0.1:0","sdk":"http://127.0.0.1:0","tcp":"127.0.0.1:0","url_id":"0"})");
    Write(
        root / "servers/secrets.json",
        R"({"record_key":"0123456789abcdef","server_info":{"0":{"3":{"secret":"s3","sign":"","channel":"c3"},)"
        R"("1":{"secret":"s1","sign":"","channel":"c1"},"4":{"secret":"","sign":"s4","channel":""}}}})");
    fs::permissions(root / "servers/secrets.json", fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& dir : {root, root / "content", root / "content" / "1.0.0"})
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return root;
}

// Owns the build folder and the server on it. `root` is filled by its initializer before the
// constructor body runs, so the files exist when the server is created.
struct Running {
    fs::path root = WriteBuild();
    std::unique_ptr<ds::DevServer> server;
    int port = 0;
    Running() {
        ds::DevServerOptions options;
        options.buildDir = root;
        options.freePorts = true;
        options.echoLog = false;
        server = std::make_unique<ds::DevServer>(options);
        std::string error;
        // On failure `port` stays 0, connections to it fail, and the benchmark ends with failed
        // requests rather than a time.
        if (!server->Start(&error)) {
            std::fprintf(stderr, "dev server: %s\n", error.c_str());
            return;
        }
        const auto& url = server->addresses().content;
        port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
    }
    ~Running() {
        // The server goes first, so it is no longer running when its folder is deleted.
        server.reset();
        fs::remove_all(root);
    }
};

int Connect(int port) {
    return cove::bench::ConnectLoopback(port, 30);
}

const std::string& Request() {
    // Built once and then only read, so the 100 client threads can share it; initialization of a
    // local static is thread-safe. HTTP/1.1 keeps the connection open by default, so no Connection
    // header is needed.
    static const std::string text = std::string("GET ") + kPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    return text;
}

// One GET on `fd` and its whole reply; false unless it was a 200 with the file.
bool GetOnce(int fd, std::string& in) {
    if (::send(fd, Request().data(), Request().size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(Request().size()))
        return false;
    in.clear();
    char chunk[16384];
    // Reads until the blank line after the headers and 4,096 bytes of body are in. With the blank
    // line found at offset 150, the reply must be exactly 150 + 4 + 4096 = 4250 bytes and begin
    // with a 200 status. Extra bytes fail the check, since they would be taken for the next reply
    // on a kept-alive connection. A shorter reply ends in failure when the server closes or the
    // receive timeout passes.
    for (;;) {
        const size_t end = in.find("\r\n\r\n");
        if (end != std::string::npos && in.size() >= end + 4 + kFileSize)
            return in.compare(0, 12, "HTTP/1.1 200") == 0 && in.size() == end + 4 + kFileSize;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        in.append(chunk, static_cast<size_t>(n));
    }
}

void Finish(benchmark::State& state, int64_t requests, int64_t failed) {
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["failed"] = static_cast<double>(failed);
    // kIsRate makes the library divide the count by the benchmark's measured time.
    state.counters["per_s"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    if (failed > 0) state.SkipWithError("requests failed");
}

void BM_KeptAliveConnection2000(benchmark::State& state) {
    Running running;
    int64_t failed = 0;
    std::string in;
    for (auto _ : state) {
        const int fd = Connect(running.port);
        // When the connection cannot be opened, all 2,000 requests count as failed, so the total
        // in Finish still adds up.
        for (int i = 0; i < 2000; ++i)
            if (fd < 0 || !GetOnce(fd, in)) ++failed;
        if (fd >= 0) ::close(fd);
    }
    Finish(state, 2000 * state.iterations(), failed);
}
BENCHMARK(BM_KeptAliveConnection2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewConnections2000(benchmark::State& state) {
    Running running;
    int64_t failed = 0;
    std::string in;
    for (auto _ : state) {
        for (int i = 0; i < 2000; ++i) {
            // Opening and closing the socket are inside the timed loop on purpose: the gap to the
            // kept-alive case is the cost of a connection per request.
            const int fd = Connect(running.port);
            if (fd < 0 || !GetOnce(fd, in)) ++failed;
            if (fd >= 0) ::close(fd);
        }
    }
    Finish(state, 2000 * state.iterations(), failed);
}
BENCHMARK(BM_NewConnections2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 connections, each its own client thread, 200 GETs each.
void HundredConnections(benchmark::State& state, int port) {
    constexpr int kConnections = 100;
    constexpr int kEach = 200;
    std::atomic<int64_t> failed{0};
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (int c = 0; c < kConnections; ++c)
            clients.emplace_back([&] {
                std::string in;
                const int fd = Connect(port);
                int done = 0;
                while (fd >= 0 && done < kEach && GetOnce(fd, in)) ++done;
                // A client stops at its first failure and counts the rest as failed: after 150
                // good replies it adds 50. A failed connect leaves `done` at 0 and adds all 200.
                failed += kEach - done;
                if (fd >= 0) ::close(fd);
            });
        for (auto& t : clients) t.join();
    }
    // The threads are joined, so `failed` is final. One iteration is 100 * 200 = 20,000 requests.
    Finish(state, int64_t{kConnections} * kEach * state.iterations(), failed.load());
}

void BM_KeptAlive100Connections(benchmark::State& state) {
    Running running;
    HundredConnections(state, running.port);
}
BENCHMARK(BM_KeptAlive100Connections)->Unit(benchmark::kMillisecond)->UseRealTime();

std::optional<std::string> FindNginx() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"})
        if (::access(path, X_OK) == 0) return std::string(path);
    return std::nullopt;
}

// Binds to port 0, which lets the kernel choose a free port, and reads the choice back with
// getsockname. The socket is closed before returning so that nginx can listen on that port itself.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// nginx in the foreground on a free port, serving the build's content tree
// with its usual static-file settings.
class Nginx {
public:
    Nginx(const std::string& binary, const fs::path& root) : prefix_(root / "nginx") {
        fs::create_directories(prefix_ / "logs");
        port_ = FreePort();
        // Started as root, nginx would otherwise run its workers as its default unprivileged user.
        const std::string user = ::getuid() == 0 ? "user root;\n" : "";
        Write(prefix_ / "nginx.conf",
              user + "worker_processes auto;\npid " + (prefix_ / "nginx.pid").string() + ";\nerror_log " +
                  (prefix_ / "logs/error.log").string() +
                  ";\nevents { worker_connections 4096; }\nhttp {\n access_log off;\n sendfile on;\n"
                  " tcp_nodelay on;\n keepalive_requests 100000;\n client_body_temp_path " +
                  (prefix_ / "body").string() + ";\n server {\n  listen 127.0.0.1:" + std::to_string(port_) +
                  ";\n  root " + (root / "content").string() + ";\n }\n}\n");
        // "daemon off;" keeps nginx as the process that was spawned, so pid_ is the one the
        // destructor can signal and wait for. `args` owns the strings and must outlive the
        // pointers in `argv`.
        std::vector<std::string> args = {binary,           "-e", (prefix_ / "logs/error.log").string(), "-p",
                                         prefix_.string(), "-c", (prefix_ / "nginx.conf").string(),     "-g",
                                         "daemon off;"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        // Up once it answers; bounded.
        std::string in;
        // A try counts only when the benchmark's own request gets the right file back. The pauses
        // add up to 500 * 10 ms = 5 s at most, and a failed spawn skips the loop, leaving ready_
        // false.
        for (int i = 0; pid_ > 0 && i < 500; ++i) {
            const int fd = Connect(port_);
            const bool up = fd >= 0 && GetOnce(fd, in);
            if (fd >= 0) ::close(fd);
            if (up) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Nginx() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool ready() const { return ready_; }
    int port() const { return port_; }

private:
    fs::path prefix_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

void BM_Nginx100Connections(benchmark::State& state) {
    auto binary = FindNginx();
    if (!binary) {
        state.SkipWithError("nginx is not installed (scripts/install-deps bench)");
        return;
    }
    const fs::path root = WriteBuild();
    {
        // The inner scope stops nginx before its folder, which lies inside `root`, is removed.
        Nginx nginx(*binary, root);
        if (!nginx.ready()) {
            state.SkipWithError("nginx did not start");
        } else {
            HundredConnections(state, nginx.port());
        }
    }
    fs::remove_all(root);
}
BENCHMARK(BM_Nginx100Connections)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetWhile300SlowClients(benchmark::State& state) {
    Running running;
    int64_t failed = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        std::vector<int> slow;
        for (int i = 0; i < 300; ++i) {
            const int fd = Connect(running.port);
            // The 16 bytes are a full request line without the blank line that ends the headers,
            // so the server still has an unfinished request on each of these connections.
            if (fd >= 0 && ::send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL) == 16) slow.push_back(fd);
        }
        std::atomic<bool> done{false};
        std::thread trickle([&] {
            while (!done) {
                // One more byte of a header name that never ends, about 20 a second per client.
                // MSG_DONTWAIT keeps one full socket from holding up the others, and the result is
                // ignored because the server may have dropped the client.
                for (int fd : slow) ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        double slowest = 0;
        std::string in;
        for (int i = 0; i < 200; ++i) {
            const auto start = Clock::now();
            // Connecting is part of the latency, so a delay before the server takes up a new
            // connection shows in the figure.
            const int fd = Connect(running.port);
            if (fd < 0 || !GetOnce(fd, in)) ++failed;
            if (fd >= 0) ::close(fd);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            latencies.push_back(seconds * 1000);
            slowest = std::max(slowest, seconds);
        }
        // The thread must be stopped and joined before the sockets close: it still reads `slow`
        // and sends on those descriptors.
        done = true;
        trickle.join();
        for (int fd : slow) ::close(fd);
        state.SetIterationTime(slowest);
    }
    std::sort(latencies.begin(), latencies.end());
    // Three iterations give 600 sorted samples, so p50 is the one at index 300 and p99 the one at
    // index 594.
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    Finish(state, static_cast<int64_t>(latencies.size()), failed);
}
// The time reported is the value set by SetIterationTime, the slowest GET of each round, not the
// length of the round.
BENCHMARK(BM_GetWhile300SlowClients)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

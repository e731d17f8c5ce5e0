// Load on the dev server, bounded in time: 200 clients that each log in at
// the user centre back to back (a fresh connection per request, as the
// runtime's web client does), then 200 TCP connections that each exchange
// echo frames back to back. Each run lasts COVE_LOAD_SECONDS (default 10);
// the counters give the request count, errors and the p50/p99 latency.
#include "net/tcp/message_stream.h"
#include "net/tcp/tcp_frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include "tools/cove_devserver/http_lib.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "base/ordered_map.h"
#include "bench/tools/cove_devserver/loopback_client.h"
#include "net/http/game_url.h"
#include "net/http/http_packet.h"
#include "tools/cove_devserver/dev_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ds = cove::devserver;

constexpr int kClients = 200;
constexpr const char* kSecret = "loadsecret";
constexpr const char* kChannel = "loadchannel";

int LoadSeconds() {
    const char* text = std::getenv("COVE_LOAD_SECONDS");
    int seconds = text ? std::atoi(text) : 10;
    return seconds > 0 ? seconds : 10;
}

void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A minimal build: the user centre's secret and an empty content tree.
std::filesystem::path WriteBuild() {
    auto root =
        std::filesystem::temp_directory_path() / ("cove-devserver-load-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "content");
    Write(root / "servers/servers.json",
          R"({"app_version":"1.0.0","content":"http://127.0.0.1:0","key":"","uc":"http://127.0.0.1:0",
              "gs":"http://127.0.0.1:0","sdk":"http://127.0.0.1:0","tcp":"127.0.0.1:0","url_id":"0"})");
    Write(
        root / "servers/secrets.json",
        std::string(R"({"record_key":"0123456789abcdef","server_info":{"0":{"3":{"secret":")") + kSecret +
            R"(","sign":"","channel":")" + kChannel +
            R"("},"1":{"secret":"s1","sign":"","channel":"c1"},"4":{"secret":"","sign":"s4","channel":""}}}})");
    std::filesystem::permissions(root / "servers/secrets.json",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return root;
}

struct Running {
    std::filesystem::path root = WriteBuild();
    std::unique_ptr<ds::DevServer> server;
    Running() {
        ds::DevServerOptions options;
        options.buildDir = root;
        options.freePorts = true;
        options.echoLog = false;
        options.service.threads = 64;
        options.tcp.idleSeconds = 600;
        server = std::make_unique<ds::DevServer>(options);
        std::string error;
        if (!server->Start(&error)) std::fprintf(stderr, "dev server: %s\n", error.c_str());
    }
    ~Running() {
        server.reset();
        std::filesystem::remove_all(root);
    }
};

std::string LoginQuery(int client, int n) {
    cove::net::ParamMap p{{"uid", "load-" + std::to_string(client)},
                          {"idLogin", "0"},
                          {"lang", "zh"},
                          {"timestamp", std::to_string(ds::UnixNow())},
                          {"channel", kChannel}};
    p.Set("sig", cove::net::GameUrl::GetPacketSign(p, kSecret));
    std::string q;
    for (const auto& [k, v] : p)
        q += (q.empty() ? "?" : "&") + k + "=" + cove::net::HttpPacket::EscapeQueryText(v);
    return "/login" + q;
}

void Report(benchmark::State& state, std::vector<double>& latencies, int64_t errors, double seconds) {
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies.empty()
                   ? 0.0
                   : latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()))];
    };
    state.counters["requests"] = static_cast<double>(latencies.size());
    state.counters["per_s"] = latencies.size() / seconds;
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencies.empty() ? 0.0 : latencies.back();
    if (errors > 0) state.SkipWithError("requests failed");
}

template <class Work>
void RunClients(benchmark::State& state, Work work) {
    const auto seconds = LoadSeconds();
    std::vector<std::vector<double>> perClient(kClients);
    std::atomic<int64_t> errors{0};
    for (auto _ : state) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back([&, c] { work(c, until, perClient[c], errors); });
        for (auto& t : threads) t.join();
    }
    std::vector<double> all;
    for (auto& v : perClient) all.insert(all.end(), v.begin(), v.end());
    Report(state, all, errors.load(), seconds);
}

void BM_UserCentreLogin(benchmark::State& state) {
    Running running;
    const std::string base = running.server->addresses().uc;
    RunClients(
        state, [&](int c, Clock::time_point until, std::vector<double>& out, std::atomic<int64_t>& errors) {
            httplib::Client client(base);
            client.set_connection_timeout(10);
            client.set_read_timeout(10);
            for (int n = 0; Clock::now() < until; ++n) {
                const auto start = Clock::now();
                auto r = client.Get(LoginQuery(c, n).c_str());
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!r || r->status != 200 || r->body.find("\"result\":\"0\"") == std::string::npos)
                    ++errors;
                else
                    out.push_back(ms);
            }
        });
}
BENCHMARK(BM_UserCentreLogin)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int Connect(int port) {
    return cove::bench::ConnectLoopback(port, 10);
}

bool ReadExactly(int fd, char* out, size_t size) {
    for (size_t got = 0; got < size;) {
        ssize_t n = ::recv(fd, out + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

void BM_TcpEcho(benchmark::State& state) {
    Running running;
    const auto& address = running.server->addresses().tcp;
    const int port = std::stoi(address.substr(address.rfind(':') + 1));
    RunClients(state, [&](int c, Clock::time_point until, std::vector<double>& out,
                          std::atomic<int64_t>& errors) {
        int fd = Connect(port);
        if (fd < 0) {
            ++errors;
            return;
        }
        cove::net::MessageStream frame;
        cove::net::AppendFrame(frame, ds::kProtoEcho, std::string(64, static_cast<char>('a' + c % 26)));
        const std::string bytes = frame.getBytes();
        std::string reply(bytes.size(), '\0');
        while (Clock::now() < until) {
            const auto start = Clock::now();
            if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()) ||
                !ReadExactly(fd, reply.data(), reply.size()) || reply != bytes) {
                ++errors;
                break;
            }
            out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        ::close(fd);
    });
}
BENCHMARK(BM_TcpEcho)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

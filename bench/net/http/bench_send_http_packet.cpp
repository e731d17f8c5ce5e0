// 1,000 sequential signed GETs through SendHttpPacket, each delivered by
// stepping frames as fast as possible, next to the same 1,000 requests made
// with plain libcurl easy calls (same URL, same headers, no keep-alive);
// then the two interleaved in one benchmark, which prints the ratio (target:
// the packet path at >= 0.5x the plain speed); then 200 requests at once
// through each (the packet path still delivers one completion per frame,
// the plain path is a curl multi handle).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "base/console.h"
#include "core/log_man.h"
#include "net/http/game_http.h"
#include "net/http/http_queue.h"
#include "tests/net/http/loopback_http_server.h"

namespace {

using namespace cove;
using namespace cove::net;

constexpr int kRequests = 1000;
constexpr const char* kReply = R"({"info":{"result":"0"},"data":{"ver":"a|b"}})";

// The server library listens with a backlog of 5: 200 connects at once would
// be dropped and retried by the kernel, which would be measured instead of
// either client. Listening again on the same socket widens the backlog.
void WidenListenBacklog(int port) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    while (dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        if (address.sin_family == AF_INET && ntohs(address.sin_port) == port) ::listen(fd, 1024);
    }
    ::closedir(fds);
}

test::LoopbackHttpServer& Server() {
    static test::LoopbackHttpServer* server = [] {
        auto* s = new test::LoopbackHttpServer();
        s->Get("/debug/vercheckperfile", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kReply, "application/json");
        });
        s->Start();
        WidenListenBacklog(s->Port());
        return s;
    }();
    return *server;
}

// The URL the packet path sends, for the plain baseline.
std::string SignedUrl() {
    HttpPacket packet;
    packet.Params = {{"version", "1.0.3"},        {"sid", "1"},  {"pkg", "com.cove.game"}, {"preCheck", "0"},
                     {"timestamp", "1609459200"}, {"lang", "en"}};
    GameUrl endpoint(Server().Base(), "CH", "SECRET", "", false, false);
    endpoint.SetPacketSignParams(packet);
    return Server().Base() + "/debug/vercheckperfile" + packet.TranslateData();
}

std::shared_ptr<HttpPacket> VersionCheck(int64_t& failures, int& done) {
    auto packet = std::make_shared<HttpPacket>();
    packet->Id = 30002;
    packet->Url = "/debug/vercheckperfile";
    packet->Params = {{"version", "1.0.3"},        {"sid", "1"},  {"pkg", "com.cove.game"}, {"preCheck", "0"},
                      {"timestamp", "1609459200"}, {"lang", "en"}};
    packet->CallBack = [&failures, &done](HTTPRequest&, HTTPResponse& response) {
        failures += response.StatusCode() != 200;
        ++done;
    };
    return packet;
}

// Quiet logs and the endpoint; undone by the destructor.
struct PacketPath {
    PacketPath() {
        Console::SetEchoToStderr(false);
        LogMan::CurrentLogLevels = 0;  // the lines are still built; only the output is off
        GameHttp::Instance()->AddUrl("3", Server().Base(), "CH", "SECRET", "", 0);
    }
    ~PacketPath() { LogMan::CurrentLogLevels = kAllLogLevels; }

    // Sends `count` packets at once and steps frames until all completed.
    void Exchange(int count) {
        int done = 0;
        for (int i = 0; i < count; ++i) GameHttp::Instance()->SendHttpPacket(VersionCheck(failures, done));
        while (done < count) GameHttp::Instance()->onUpdateMainThread();  // one frame per pass
    }
    int64_t failures = 0;
};

void BM_SendHttpPacket(benchmark::State& state) {
    PacketPath path;
    for (auto _ : state) path.Exchange(1);
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(path.failures);
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

CURL* PlainEasy(const std::string& url, std::string& body, curl_slist* headers) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 15000L);  // the web client's default
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    return easy;
}

curl_slist* PlainHeaders() {
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    return curl_slist_append(headers, "Connection: close");
}

// One plain request; false unless it got a 200.
bool PlainRequest(const std::string& url) {
    std::string body;
    curl_slist* headers = PlainHeaders();
    CURL* easy = PlainEasy(url, body, headers);
    long status = 0;
    if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    benchmark::DoNotOptimize(body);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return status == 200;
}

// `count` plain requests at once on one multi handle; the failures.
int64_t PlainConcurrent(const std::string& url, int count) {
    CURLM* multi = curl_multi_init();
    curl_slist* headers = PlainHeaders();
    std::vector<std::string> bodies(static_cast<size_t>(count));
    std::vector<CURL*> easies;
    for (auto& body : bodies) {
        easies.push_back(PlainEasy(url, body, headers));
        curl_multi_add_handle(multi, easies.back());
    }
    int running = count;
    while (running > 0) {
        curl_multi_perform(multi, &running);
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    int64_t failures = 0;
    for (CURL* easy : easies) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        failures += status != 200;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headers);
    curl_multi_cleanup(multi);
    return failures;
}

void BM_PlainCurlEasy(benchmark::State& state) {
    std::string url = SignedUrl();
    int64_t failures = 0;
    for (auto _ : state) failures += !PlainRequest(url);
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(failures);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Each iteration: `count` requests through the packet path, then the same
// through plain libcurl; the ratio is the packet path's speed over plain's.
void RunVsPlain(benchmark::State& state, int count) {
    PacketPath path;
    const std::string url = SignedUrl();
    double packetSeconds = 0, plainSeconds = 0;
    int64_t plainFailures = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        path.Exchange(count);
        packetSeconds += Seconds(Clock::now() - start);
        start = Clock::now();
        if (count == 1) {
            plainFailures += !PlainRequest(url);
        } else {
            plainFailures += PlainConcurrent(url, count);
        }
        plainSeconds += Seconds(Clock::now() - start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["packet_ms"] = 1000 * packetSeconds / n;
    state.counters["plain_ms"] = 1000 * plainSeconds / n;
    state.counters["ratio"] = packetSeconds > 0 ? plainSeconds / packetSeconds : 0;
    state.counters["ratio_target"] = 0.5;
    state.counters["failures"] = static_cast<double>(path.failures + plainFailures);
}

void BM_SendHttpPacket200(benchmark::State& state) {
    PacketPath path;
    for (auto _ : state) path.Exchange(200);
    state.counters["failures"] = static_cast<double>(path.failures);
}

void BM_PlainCurlMulti200(benchmark::State& state) {
    const std::string url = SignedUrl();
    int64_t failures = 0;
    for (auto _ : state) failures += PlainConcurrent(url, 200);
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_SignedVsPlain(benchmark::State& state) {
    RunVsPlain(state, 1);
}
void BM_Concurrent200VsPlain(benchmark::State& state) {
    RunVsPlain(state, 200);
}

BENCHMARK(BM_SendHttpPacket)->Iterations(kRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainCurlEasy)->Iterations(kRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SendHttpPacket200)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCurlMulti200)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignedVsPlain)->Iterations(kRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Concurrent200VsPlain)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

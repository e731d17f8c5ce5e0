// Signed game requests through SendHttpPacket with frames paced at 60 per
// second, as a game runs them, against plain libcurl doing the same
// requests (same URL, same headers, no keep-alive):
//   - one request at a time: the packet path from the send to its callback,
//     against one curl_easy_perform;
//   - 200 requests at once: the packet path until the last callback, against
//     one curl multi handle carrying all 200 (what a competent engineer
//     would write for 200 requests at once: all in flight, one poll loop).
// Each packet row runs in both delivery modes: one completion per frame (the
// default) and every ready completion per frame (the build setting
// COVE_HTTP_ALL_READY_PER_FRAME, switched at run time here). With every
// ready completion, 200 requests must end within 3 frames of the same
// transfers done by curl in the same iteration (counter
// frames_after_transfers).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/console.h"
#include "core/log_man.h"
#include "net/http/game_http.h"
#include "net/http/http_queue.h"
#include "tests/net/http/loopback_http_server.h"

namespace {

using namespace cove;
using namespace cove::net;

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

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Quiet logs and the endpoint; undone by the destructor.
struct PacketPath {
    explicit PacketPath(bool allReady) {
        Console::SetEchoToStderr(false);
        LogMan::CurrentLogLevels = 0;  // the lines are still built; only the output is off
        GameHttp::Instance()->AddUrl("3", Server().Base(), "CH", "SECRET", "", 0);
        HttpQueue::shareSelf().SetAllReadyPerFrame(allReady);
    }
    ~PacketPath() {
        LogMan::CurrentLogLevels = kAllLogLevels;
        HttpQueue::shareSelf().SetAllReadyPerFrame(false);
    }

    // Sends `count` packets at once and runs frames 60 times a second until
    // all completed; returns the time from the sends to the last callback.
    Clock::duration Exchange(int count) {
        int done = 0;
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) GameHttp::Instance()->SendHttpPacket(VersionCheck(failures, done));
        auto next = start;
        while (true) {
            next += kFrame;
            std::this_thread::sleep_until(next);
            GameHttp::Instance()->onUpdateMainThread();  // one frame
            if (done >= count) return Clock::now() - start;
        }
    }
    int64_t failures = 0;
};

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
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_PlainCurlMulti200(benchmark::State& state) {
    const std::string url = SignedUrl();
    int64_t failures = 0;
    for (auto _ : state) failures += PlainConcurrent(url, 200);
    state.counters["failures"] = static_cast<double>(failures);
}

// `count` requests at once through the packet path (manual time), each
// iteration preceded by the same requests through plain curl, whose time
// the path is compared with in frames.
void RunPaced(benchmark::State& state, int count, bool allReady) {
    PacketPath path(allReady);
    const std::string url = SignedUrl();
    int64_t plainFailures = 0;
    double framesOver = 0;
    for (auto _ : state) {
        const auto plainStart = Clock::now();
        plainFailures += count == 1 ? !PlainRequest(url) : PlainConcurrent(url, count);
        const auto plain = Clock::now() - plainStart;
        const auto packet = path.Exchange(count);
        state.SetIterationTime(Seconds(packet));
        framesOver = std::max(framesOver, Seconds(packet - plain) / Seconds(kFrame));
    }
    state.counters["frames_after_transfers"] = framesOver;
    state.counters["failures"] = static_cast<double>(path.failures + plainFailures);
}

void BM_SendHttpPacketPaced(benchmark::State& state) {
    RunPaced(state, 1, false);
}
void BM_SendHttpPacketPacedAllReady(benchmark::State& state) {
    RunPaced(state, 1, true);
}
void BM_SendHttpPacket200Paced(benchmark::State& state) {
    RunPaced(state, 200, false);
}
void BM_SendHttpPacket200PacedAllReady(benchmark::State& state) {
    RunPaced(state, 200, true);
}

BENCHMARK(BM_PlainCurlEasy)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainCurlMulti200)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendHttpPacketPaced)->Iterations(30)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SendHttpPacketPacedAllReady)->Iterations(30)->Unit(benchmark::kMillisecond)->UseManualTime();
// One completion per frame makes 200 requests last 200 frames (3.3 s): a
// few repetitions settle it, the frame count being fixed.
BENCHMARK(BM_SendHttpPacket200Paced)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SendHttpPacket200PacedAllReady)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();

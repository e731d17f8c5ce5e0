// 1,000 sequential signed GETs through SendHttpPacket, each delivered by
// stepping frames as fast as possible, next to the same 1,000 requests made
// with plain libcurl easy calls (same URL, same headers, no keep-alive).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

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

test::LoopbackHttpServer& Server() {
    static test::LoopbackHttpServer* server = [] {
        auto* s = new test::LoopbackHttpServer();
        s->Get("/debug/vercheckperfile", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kReply, "application/json");
        });
        s->Start();
        return s;
    }();
    return *server;
}

// The URL the packet path sends, for the plain baseline.
std::string SignedUrl() {
    HttpPacket packet;
    packet.Params = {{"version", "1.0.3"}, {"sid", "1"}, {"pkg", "com.cove.game"}, {"preCheck", "0"},
                     {"timestamp", "1609459200"}, {"lang", "en"}};
    GameUrl endpoint(Server().Base(), "CH", "SECRET", "", false, false);
    endpoint.SetPacketSignParams(packet);
    return Server().Base() + "/debug/vercheckperfile" + packet.TranslateData();
}

void BM_SendHttpPacket(benchmark::State& state) {
    Console::SetEchoToStderr(false);
    LogMan::CurrentLogLevels = 0;  // the lines are still built; only the output is off
    GameHttp& http = *GameHttp::Instance();
    http.AddUrl("3", Server().Base(), "CH", "SECRET", "", 0);
    int64_t failures = 0;
    for (auto _ : state) {
        bool done = false;
        auto packet = std::make_shared<HttpPacket>();
        packet->Id = 30002;
        packet->Url = "/debug/vercheckperfile";
        packet->Params = {{"version", "1.0.3"}, {"sid", "1"}, {"pkg", "com.cove.game"}, {"preCheck", "0"},
                          {"timestamp", "1609459200"}, {"lang", "en"}};
        packet->CallBack = [&](HTTPRequest&, HTTPResponse& response) {
            failures += response.StatusCode() != 200;
            done = true;
        };
        http.SendHttpPacket(packet);
        while (!done) http.onUpdateMainThread();  // one frame per pass
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(failures);
    LogMan::CurrentLogLevels = kAllLogLevels;
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_PlainCurlEasy(benchmark::State& state) {
    std::string url = SignedUrl();
    int64_t failures = 0;
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        std::string body;
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        headers = curl_slist_append(headers, "Connection: close");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        long status = 0;
        if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        failures += status != 200;
        benchmark::DoNotOptimize(body);
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(failures);
}

BENCHMARK(BM_SendHttpPacket)->Iterations(kRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainCurlEasy)->Iterations(kRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

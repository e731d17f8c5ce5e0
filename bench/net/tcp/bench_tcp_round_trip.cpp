// Round trips of 64-byte messages through the whole path (script-side send,
// poller thread, loopback echo peer, result queue, main-thread Update) beside
// the same traffic over a plain blocking socket, stepped back to back; then a
// burst of 1,000 messages queued at once against 1,000 plain round trips.
// The poller's 10 ms cadence bounds the single round trip; batching is what
// keeps the burst close to the plain loop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/console.h"
#include "net/tcp/network_event_mgr.h"
#include "net/tcp/tcp_frame.h"
#include "tests/net/tcp/loopback_peer.h"

namespace {

using cove::net::NetworkEventMgr;
using cove::test::LoopbackPeer;
using Clock = std::chrono::steady_clock;

constexpr size_t kPayload = 64;
constexpr int kBurst = 1000;
constexpr int kReceived = 8, kConnectOK = 4;

double MedianMicros(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// One connection through NetworkEventMgr, pumped the way the frame loop does.
class CovePath {
public:
    CovePath() : peer_(LoopbackPeer::Mode::Echo) {
        cove::Console::SetEchoToStderr(false);  // keep the connect lines out of the table
        NetworkEventMgr::Start();
        id_ = NetworkEventMgr::StartConnect("127.0.0.1", peer_.Port(),
                                            [this](int type, int64_t, int, std::optional<std::string>) {
                                                if (type == kReceived) ++received_;
                                                if (type == kConnectOK) connected_ = true;
                                            });
        ok_ = PumpUntil([this] { return connected_; });
    }
    ~CovePath() { NetworkEventMgr::Stop(); }

    bool ok() const { return ok_; }
    // Sends `count` messages at once and pumps until all echoes arrived.
    bool Exchange(int count, const std::string& payload) {
        const long target = received_ + count;
        for (int i = 0; i < count; ++i) NetworkEventMgr::SendMessage(id_, 1, payload);
        return PumpUntil([&] { return received_ >= target; });
    }

private:
    template <typename Done>
    bool PumpUntil(Done done) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            NetworkEventMgr::Update();
        }
        return true;
    }

    LoopbackPeer peer_;
    int64_t id_ = 0;
    long received_ = 0;
    bool connected_ = false;
    bool ok_ = false;
};

// The baseline: a blocking socket that writes a frame and reads its echo.
class PlainPath {
public:
    PlainPath() : peer_(LoopbackPeer::Mode::Echo) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(peer_.Port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        cove::net::MessageStream frame;
        cove::net::AppendFrame(frame, 1, std::string(kPayload, 'p'));
        frame_ = frame.getBytes();
        echo_.resize(frame_.size());
    }
    ~PlainPath() { ::close(fd_); }

    bool ok() const { return ok_; }
    bool RoundTrip() {
        if (::send(fd_, frame_.data(), frame_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame_.size()))
            return false;
        size_t got = 0;
        while (got < echo_.size()) {
            const ssize_t n = ::recv(fd_, echo_.data() + got, echo_.size() - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

private:
    LoopbackPeer peer_;
    int fd_ = -1;
    bool ok_ = false;
    std::string frame_;
    std::string echo_;
};

void Report(benchmark::State& state, int64_t messages, std::vector<double> samples) {
    state.SetItemsProcessed(messages);
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
    state.counters["median_us"] = MedianMicros(std::move(samples));
}

void BM_CoveRoundTrip(benchmark::State& state) {
    CovePath path;
    if (!path.ok()) return state.SkipWithError("no connection");
    const std::string payload(kPayload, 'p');
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!path.Exchange(1, payload)) return state.SkipWithError("echo lost");
        samples.push_back(Micros(Clock::now() - start));
    }
    Report(state, state.iterations(), std::move(samples));
}

void BM_PlainSocketRoundTrip(benchmark::State& state) {
    PlainPath path;
    if (!path.ok()) return state.SkipWithError("no connection");
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!path.RoundTrip()) return state.SkipWithError("echo lost");
        samples.push_back(Micros(Clock::now() - start));
    }
    Report(state, state.iterations(), std::move(samples));
}

void BM_CoveBurst1000(benchmark::State& state) {
    CovePath path;
    if (!path.ok()) return state.SkipWithError("no connection");
    const std::string payload(kPayload, 'p');
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!path.Exchange(kBurst, payload)) return state.SkipWithError("echo lost");
        samples.push_back(Micros(Clock::now() - start));
    }
    Report(state, state.iterations() * kBurst, std::move(samples));
}

void BM_PlainSocketBurst1000(benchmark::State& state) {
    PlainPath path;
    if (!path.ok()) return state.SkipWithError("no connection");
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            if (!path.RoundTrip()) return state.SkipWithError("echo lost");
        samples.push_back(Micros(Clock::now() - start));
    }
    Report(state, state.iterations() * kBurst, std::move(samples));
}

BENCHMARK(BM_CoveRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoveBurst1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketBurst1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

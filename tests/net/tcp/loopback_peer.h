#pragma once
// Test servers on 127.0.0.1 for the connection suites and the benchmark.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cove::test {

// A server on a free loopback port, served by one thread. Echo peers write
// back every byte they get; sink peers only keep them; deaf peers accept and
// never read, so a client's writes back up. Tests can also send bytes to a
// client, close it, or reset it.
class LoopbackPeer {
public:
    enum class Mode { Echo, Sink, Deaf };
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait{5000};

    explicit LoopbackPeer(Mode mode);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int Port() const { return port_; }

    // Bounded waits; false when the limit passed first.
    bool WaitForClients(size_t count, std::chrono::milliseconds limit = kWait);
    bool WaitForReceived(size_t client, size_t bytes, std::chrono::milliseconds limit = kWait);
    // The client closed its side (the peer read end of stream).
    bool WaitForEndOfStream(size_t client, std::chrono::milliseconds limit = kWait);
    // Everything handed to Send has been written.
    bool WaitForSent(size_t client, std::chrono::milliseconds limit = kWait);

    void Send(size_t client, std::string bytes);
    // Closes after what was sent has been written.
    void Close(size_t client);
    // Closes at once with a reset.
    void Reset(size_t client);

    size_t ClientCount() const;
    std::string Received(size_t client) const;

private:
    struct Client;
    void Serve();
    void AcceptAll();
    void Service(Client& c, short revents);
    void Wake();
    template <typename Pred>
    bool WaitFor(std::chrono::milliseconds limit, Pred pred);

    Mode mode_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Client>> clients_;
    bool stopping_ = false;
    std::thread thread_;
};

// A listening socket on loopback that never accepts, with its backlog filled,
// so that further connects stay unanswered.
class StuckListener {
public:
    StuckListener();
    ~StuckListener();
    int Port() const { return port_; }
    bool Full() const { return full_; }

private:
    int listenFd_ = -1;
    int port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

// A loopback port with nothing listening on it (bound, never listening, for
// the rest of the process).
int UnusedLoopbackPort();

}  // namespace cove::test

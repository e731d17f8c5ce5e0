#pragma once
// The poller thread and the registry of open connections it owns. Each cycle
// carries out the queued requests and polls every socket once (at most
// 10 ms); a cycle in which nothing happened ends with a 10 ms sleep, unless
// the last work was less than SpinWindow() ago (then it polls on at once). A
// request from the main thread, a finished name lookup and Stop end the poll
// and the sleep at once. Sockets are polled for writing only while they have
// bytes queued (or are connecting), so an idle poller blocks instead of
// spinning. Requests come from, and results go to, the queue pair it is made
// with; each connection it opens gets the same pair.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/tcp/host_resolver.h"
#include "net/tcp/network_queues.h"

namespace cove::net {

class TCPConnect;

class TCPConnectMgr {
public:
    // The process's poller, over NetworkEventMgr's queues; created on first
    // use, lives until the process ends.
    static TCPConnectMgr& Instance();

    explicit TCPConnectMgr(NetworkQueues& queues);
    ~TCPConnectMgr() { Stop(); }
    TCPConnectMgr(const TCPConnectMgr&) = delete;
    TCPConnectMgr& operator=(const TCPConnectMgr&) = delete;

    NetworkQueues& Queues() { return queues_; }

    // Starts the poller thread unless one runs (main thread).
    void Start();
    // Ends the poller thread and waits for it, then closes every connection
    // without events (main thread). Nothing touches a connection afterwards;
    // lookups still running are forgotten.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // How host names are looked up (ResolveHost unless replaced); any thread.
    void SetResolver(HostResolver resolver);

    // Poller thread. One cycle, without the sleep, for tests that step it;
    // each returns whether it had anything to do.
    bool UpdateActiveEvent();
    bool Poller();

    // Poller thread (or after Stop): the registry.
    bool AddTCPConnect(std::shared_ptr<TCPConnect> conn);
    bool RemoveTCPConnect(int64_t connID);
    std::shared_ptr<TCPConnect> FindTCPConnect(int64_t connID) const;
    void DisconnectAllTcpConnect();
    size_t ConnectionCount() const { return m_connectDict.size(); }

    // Poller thread: looks the connection's host up on a lookup thread; the
    // result reaches OnResolved in a later cycle.
    void StartLookup(const std::shared_ptr<TCPConnect>& conn);

    static constexpr int POLL_WAIT_MS = 10;
    static constexpr int CYCLE_SLEEP_MS = 10;
    // How long after its last work the poller keeps polling without blocking,
    // on a machine with cores to spare (SPIN_MIN_CORES); with fewer, a
    // spinning poller takes the core the main thread or the peer needs, so it
    // blocks at once.
    static constexpr std::chrono::microseconds SPIN_WINDOW{300};
    static constexpr size_t SPIN_MIN_CORES = 4;
    static std::chrono::microseconds SpinWindow();

private:
    struct Lookups;

    void ThreadWork();
    bool RunCycle();
    bool DeliverLookups();
    void SleepUnlessWoken();
    // Whether the scripts keep up: reading pauses while too many results wait.
    bool ReadingAllowed();

    NetworkQueues& queues_;
    std::map<int64_t, std::shared_ptr<TCPConnect>> m_connectDict;
    std::thread m_thread;
    std::atomic<bool> stopRequested_{false};
    // Poller thread only: within SpinWindow() of the last work, polls do not block.
    bool spinning_ = false;
    std::mutex resolverLock_;
    HostResolver resolver_;
    std::shared_ptr<Lookups> lookups_;
    // Storage reused by every cycle: the taken requests and the poll set.
    ActiveBatch requests_;
    std::vector<pollfd> pollFds_;
    std::vector<std::shared_ptr<TCPConnect>> polled_;
    std::vector<std::shared_ptr<TCPConnect>> toClose_;
};

}  // namespace cove::net

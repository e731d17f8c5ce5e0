#pragma once
// The poller thread and the registry of open connections it owns. Each cycle
// carries out the queued requests, polls every socket once (at most 10 ms)
// and sleeps 10 ms. Requests come from, and results go to, the queue pair it
// is made with; each connection it opens gets the same pair.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace cove::net {

class TCPConnect;
class NetworkQueues;

class TCPConnectMgr {
public:
    // The process's poller, over NetworkEventMgr's queues; created on first
    // use, lives until the process ends.
    static TCPConnectMgr& Instance();

    explicit TCPConnectMgr(NetworkQueues& queues) : m_queues(queues) {}
    ~TCPConnectMgr() { Stop(); }
    TCPConnectMgr(const TCPConnectMgr&) = delete;
    TCPConnectMgr& operator=(const TCPConnectMgr&) = delete;

    NetworkQueues& Queues() { return m_queues; }

    // Starts the poller thread unless one runs (main thread).
    void Start();
    // Ends the poller thread and waits for it, then closes every connection
    // without events (main thread). Nothing touches a connection afterwards.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // Poller thread. One cycle, without the sleep, for tests that step it.
    void UpdateActiveEvent();
    void Poller();

    // Poller thread (or after Stop): the registry.
    bool AddTCPConnect(std::shared_ptr<TCPConnect> conn);
    bool RemoveTCPConnect(int64_t connID);
    std::shared_ptr<TCPConnect> FindTCPConnect(int64_t connID) const;
    void DisconnectAllTcpConnect();
    size_t ConnectionCount() const { return m_connectDict.size(); }

    static constexpr int POLL_WAIT_MS = 10;
    static constexpr int CYCLE_SLEEP_MS = 10;

private:
    void ThreadWork();
    void RunCycle();

    NetworkQueues& m_queues;
    std::map<int64_t, std::shared_ptr<TCPConnect>> m_connectDict;
    std::thread m_thread;
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    bool m_stopRequested = false;
};

}  // namespace cove::net

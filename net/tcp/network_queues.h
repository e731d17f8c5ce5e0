#pragma once
// The two queues between the scripts' main thread and the poller thread, and
// the connect time-out the poller reads. NetworkEventMgr owns the process's
// pair and hands it to the poller, which hands it to each connection; tests
// make pairs of their own.
//
// Each queue has its own lock, held only for one append or for one take of
// the whole queue.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/tcp/network_active_event.h"
#include "net/tcp/network_passive_event.h"

namespace cove::net {

class NetworkQueues {
public:
    static constexpr int64_t DEF_CONNECT_TIMEOUT_MS = 5000;

    // Requests, main thread to poller.
    void AddActiveEvent(std::unique_ptr<NetworkActiveEvent> ev);
    std::vector<std::unique_ptr<NetworkActiveEvent>> PopAllActiveEvent();
    // Results, poller to main thread.
    void AddPassiveEvent(std::unique_ptr<NetworkPassiveEvent> ev);
    // Several results in one locked step (all frames of one read).
    void AddPassiveEvents(std::vector<std::unique_ptr<NetworkPassiveEvent>> events);
    std::vector<std::unique_ptr<NetworkPassiveEvent>> PopAllPassiveEvent();
    size_t PassiveEventCount();

    // Connect time-out in milliseconds (5000 at first).
    int64_t ConnectTimeOut() const { return m_connectTimtout.load(); }
    void SetConnectTimeOut(int64_t milliseconds) { m_connectTimtout.store(milliseconds); }

private:
    // kept: the manager's field keeps its given name (m_connectTimtout).
    std::atomic<int64_t> m_connectTimtout{DEF_CONNECT_TIMEOUT_MS};
    std::mutex activeLock_;
    std::vector<std::unique_ptr<NetworkActiveEvent>> activeEvents_;
    std::mutex passiveLock_;
    std::vector<std::unique_ptr<NetworkPassiveEvent>> passiveEvents_;
};

}  // namespace cove::net

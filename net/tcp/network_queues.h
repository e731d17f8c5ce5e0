#pragma once
// The two queues between the scripts' main thread and the poller thread, and
// the limits the poller reads. NetworkEventMgr owns the process's pair and
// hands it to the poller, which hands it to each connection; tests make pairs
// of their own.
//
// Each queue has its own lock, held only for one append or for one take.
// Every request wakes the poller (see PollerWakeup).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "net/tcp/network_active_event.h"
#include "net/tcp/network_passive_event.h"
#include "net/tcp/poller_wakeup.h"

namespace cove::net {

class NetworkQueues {
public:
    static constexpr int64_t DEF_CONNECT_TIMEOUT_MS = 5000;
    // How long a requested disconnect may keep writing before it closes anyway.
    static constexpr int64_t DEF_DISCONNECT_TIMEOUT_MS = 10000;
    // Bytes a connection may hold unsent; a message beyond it fails the send.
    static constexpr int64_t DEF_SEND_BUFFER_LIMIT = 8 * 1024 * 1024;
    // Results one Update hands to the scripts; the rest wait for the next.
    static constexpr int64_t DEF_PASSIVE_EVENT_BUDGET = 1000;

    NetworkQueues();

    // Requests, main thread to poller; each wakes the poller.
    void AddActiveEvent(std::unique_ptr<NetworkActiveEvent> ev);
    std::vector<std::unique_ptr<NetworkActiveEvent>> PopAllActiveEvent();
    // Results, poller to main thread.
    void AddPassiveEvent(std::unique_ptr<NetworkPassiveEvent> ev);
    // Several results in one locked step (all frames of one read).
    void AddPassiveEvents(std::vector<std::unique_ptr<NetworkPassiveEvent>> events);
    std::vector<std::unique_ptr<NetworkPassiveEvent>> PopAllPassiveEvent();
    // The oldest `count` results at most, in order; the rest stay queued.
    std::vector<std::unique_ptr<NetworkPassiveEvent>> PopPassiveEvents(size_t count);
    size_t PassiveEventCount();

    const std::shared_ptr<PollerWakeup>& Wakeup() const { return wakeup_; }

    // Connect time-out in milliseconds (5000 at first).
    int64_t ConnectTimeOut() const { return m_connectTimtout.load(); }
    void SetConnectTimeOut(int64_t milliseconds) { m_connectTimtout.store(milliseconds); }
    // Drain limit of a requested disconnect in milliseconds (10000 at first).
    int64_t DisconnectTimeOut() const { return disconnectTimeout_.load(); }
    void SetDisconnectTimeOut(int64_t milliseconds) { disconnectTimeout_.store(milliseconds); }
    // Unsent bytes allowed per connection.
    int64_t SendBufferLimit() const { return sendBufferLimit_.load(); }
    void SetSendBufferLimit(int64_t bytes) { sendBufferLimit_.store(bytes); }
    // Results per Update; 0 or less hands over everything queued.
    int64_t PassiveEventBudget() const { return passiveBudget_.load(); }
    void SetPassiveEventBudget(int64_t count) { passiveBudget_.store(count); }

private:
    // kept: the manager's field keeps its given name (m_connectTimtout).
    std::atomic<int64_t> m_connectTimtout{DEF_CONNECT_TIMEOUT_MS};
    std::atomic<int64_t> disconnectTimeout_{DEF_DISCONNECT_TIMEOUT_MS};
    std::atomic<int64_t> sendBufferLimit_{DEF_SEND_BUFFER_LIMIT};
    std::atomic<int64_t> passiveBudget_{DEF_PASSIVE_EVENT_BUDGET};
    std::shared_ptr<PollerWakeup> wakeup_;
    std::mutex activeLock_;
    std::vector<std::unique_ptr<NetworkActiveEvent>> activeEvents_;
    std::mutex passiveLock_;
    std::deque<std::unique_ptr<NetworkPassiveEvent>> passiveEvents_;
};

}  // namespace cove::net

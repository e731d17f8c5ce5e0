#pragma once
// The two queues between the scripts' main thread and the poller thread, and
// the limits the poller reads. NetworkEventMgr owns the process's pair and
// hands it to the poller, which hands it to each connection; tests make pairs
// of their own.
//
// Each queue has its own lock, held only for one append or for one take, and
// each side takes the whole queue (or a budget of it) in one locked step.
// Nothing on the way allocates per message: a queued send is a record whose
// payload lies in the batch's byte store, a result likewise, and the batches
// trade their storage with the queue instead of giving it up.
//
// A request wakes the poller (see PollerWakeup) only when it finds the
// active queue empty while the poller waits, or is about to. The poller
// announces a wait, then looks at the queue, and does not block when requests
// are there; a request is queued, then looks at the announcement. One of the
// two always sees the other, so no request waits for a time-out, and a burst
// of sends while the poller works costs no wake-up at all.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/tcp/detail/queue_mutex.h"
#include "net/tcp/network_active_event.h"
#include "net/tcp/network_passive_event.h"
#include "net/tcp/poller_wakeup.h"

namespace cove::net {

// Requests in queue order. A message to send carries no object of its own.
class ActiveBatch {
public:
    struct Request {
        std::unique_ptr<NetworkActiveEvent> event;  // none for a message to send
        int64_t connectID = -1;
        int protoID = 0;
        size_t offset = 0;  // of the message's payload in the byte store
        size_t length = 0;
    };

    void AddEvent(std::unique_ptr<NetworkActiveEvent> ev);
    void AddMessage(int64_t connectID, int protoID, std::string_view payload);
    std::string_view Payload(const Request& request) const;

    const std::vector<Request>& Requests() const { return requests_; }
    std::vector<Request>& Requests() { return requests_; }
    bool Empty() const { return requests_.empty(); }
    // Keeps the storage for the next batch, unless a burst grew it far.
    void Clear();
    void Swap(ActiveBatch& other) noexcept;

private:
    std::vector<Request> requests_;
    std::string payloads_;
};

// Results in queue order, each a record whose payload lies in the byte store.
class PassiveBatch {
public:
    struct Result {
        NetworkEventType type = NetworkEventType::NetworkEvent_None;
        int64_t connectID = -1;
        int protoID = 0;
        size_t offset = 0;  // of the payload in the byte store
        size_t length = 0;
    };

    void Add(NetworkEventType type, int64_t connectID);
    void AddMessage(int64_t connectID, int protoID, std::string_view payload);
    // Appends results [from, from + count) of `other`.
    void Append(const PassiveBatch& other, size_t from, size_t count);
    std::string_view Payload(const Result& result) const;
    // An event object of the result, owning its payload.
    std::unique_ptr<NetworkPassiveEvent> MakeEvent(const Result& result) const;
    static std::unique_ptr<NetworkPassiveEvent> MakeEvent(NetworkEventType type, int64_t connectID,
                                                          int protoID, std::string_view payload);

    const std::vector<Result>& Results() const { return results_; }
    size_t Size() const { return results_.size(); }
    bool Empty() const { return results_.empty(); }
    void Clear();
    // Drops the first `count` results (and their payloads).
    void DropFront(size_t count);
    void Swap(PassiveBatch& other) noexcept;

private:
    std::vector<Result> results_;
    std::string payloads_;
};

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

    // Requests, main thread to poller; the first of a batch wakes the poller.
    void AddActiveEvent(std::unique_ptr<NetworkActiveEvent> ev);
    // A message to send, queued without an event object.
    void AddSendMessage(int64_t connectID, int protoID, std::string_view msg);
    // Poller: every queued request, in order, into `batch` (emptied first);
    // the queue keeps the batch's old storage for the next requests.
    void PopAllActiveEvent(ActiveBatch& batch);
    // The same as event objects (queued messages become NetworkEvent_SendMessage).
    std::vector<std::unique_ptr<NetworkActiveEvent>> PopAllActiveEvent();

    // Results, poller to main thread.
    void AddPassiveEvent(std::unique_ptr<NetworkPassiveEvent> ev);
    void AddPassiveEvent(NetworkEventType type, int64_t connectID);
    // Several results in one locked step (all frames of one read); `events`
    // is left empty, with storage for the next ones.
    void AddPassiveEvents(PassiveBatch& events);
    // Main thread: the oldest `count` results at most, in order, into `batch`
    // (emptied first); the rest stay queued.
    void PopPassiveEvents(size_t count, PassiveBatch& batch);
    std::vector<std::unique_ptr<NetworkPassiveEvent>> PopAllPassiveEvent();
    std::vector<std::unique_ptr<NetworkPassiveEvent>> PopPassiveEvents(size_t count);
    // Without taking the lock, so a frame loop may look as often as it likes.
    size_t PassiveEventCount();

    const std::shared_ptr<PollerWakeup>& Wakeup() const { return wakeup_; }
    // Poller, around each wait: BeginPollerWait returns whether requests are
    // queued already (then the wait must not block).
    bool BeginPollerWait();
    void EndPollerWait() { pollerWaiting_.store(false); }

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
    // Appends under the lock; wakes the poller when the queue was empty.
    template <typename Append>
    void QueueRequest(Append append);

    // Read-mostly settings; the parts below that one side writes often sit
    // on cache lines of their own, so that neither side's writes slow the
    // other's reads.
    static constexpr size_t kLine = 64;

    // kept: the manager's field keeps its given name (m_connectTimtout).
    std::atomic<int64_t> m_connectTimtout{DEF_CONNECT_TIMEOUT_MS};
    std::atomic<int64_t> disconnectTimeout_{DEF_DISCONNECT_TIMEOUT_MS};
    std::atomic<int64_t> sendBufferLimit_{DEF_SEND_BUFFER_LIMIT};
    std::atomic<int64_t> passiveBudget_{DEF_PASSIVE_EVENT_BUDGET};
    std::shared_ptr<PollerWakeup> wakeup_;
    // Written by the poller around each wait.
    alignas(kLine) std::atomic<bool> pollerWaiting_{false};
    // Whether the active queue holds requests; changed only under its lock,
    // once per batch, and read by a polling poller all the time.
    alignas(kLine) std::atomic<bool> activeQueued_{false};
    // Written by the main thread for every request.
    alignas(kLine) detail::QueueMutex activeLock_;
    ActiveBatch activeEvents_;
    // Written by the poller for every read.
    alignas(kLine) detail::QueueMutex passiveLock_;
    // The queued results are passiveEvents_ from passiveHead_ on; taken ones
    // before it are dropped once they are half of the batch.
    PassiveBatch passiveEvents_;
    size_t passiveHead_ = 0;
    // The number of queued results, readable without the lock.
    alignas(kLine) std::atomic<size_t> passiveCount_{0};
    void CountPassive();  // under passiveLock_
};

}  // namespace cove::net

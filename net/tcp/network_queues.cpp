#include "net/tcp/network_queues.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace cove::net {
namespace {

// A batch grown past these by a burst gives its storage back once cleared.
constexpr size_t kKeptPayloadBytes = 1024 * 1024;
constexpr size_t kKeptRecords = 16 * 1024;

template <typename Vector>
void ClearKeepingModestStorage(Vector& records, std::string& payloads) {
    records.clear();
    payloads.clear();
    if (records.capacity() > kKeptRecords) Vector().swap(records);
    if (payloads.capacity() > kKeptPayloadBytes) std::string().swap(payloads);
}

}  // namespace

// --- ActiveBatch ---

void ActiveBatch::AddEvent(std::unique_ptr<NetworkActiveEvent> ev) {
    Request request;
    request.connectID = ev ? ev->ConnectID() : -1;
    request.offset = payloads_.size();
    request.event = std::move(ev);
    requests_.push_back(std::move(request));
}

void ActiveBatch::AddMessage(int64_t connectID, int protoID, std::string_view payload) {
    requests_.push_back(Request{nullptr, connectID, protoID, payloads_.size(), payload.size()});
    payloads_.append(payload);
}

std::string_view ActiveBatch::Payload(const Request& request) const {
    return std::string_view(payloads_).substr(request.offset, request.length);
}

void ActiveBatch::Clear() {
    ClearKeepingModestStorage(requests_, payloads_);
}

void ActiveBatch::Swap(ActiveBatch& other) noexcept {
    requests_.swap(other.requests_);
    payloads_.swap(other.payloads_);
}

// --- PassiveBatch ---

void PassiveBatch::Add(NetworkEventType type, int64_t connectID) {
    results_.push_back(Result{type, connectID, 0, payloads_.size(), 0});
}

void PassiveBatch::AddMessage(int64_t connectID, int protoID, std::string_view payload) {
    results_.push_back(Result{NetworkEventType::NetworkEvent_ReceivedMessage, connectID, protoID,
                              payloads_.size(), payload.size()});
    payloads_.append(payload);
}

void PassiveBatch::Append(const PassiveBatch& other, size_t from, size_t count) {
    const size_t end = std::min(other.results_.size(), from + count);
    for (size_t i = from; i < end; ++i) {
        Result result = other.results_[i];
        result.offset = payloads_.size();
        payloads_.append(other.Payload(other.results_[i]));
        results_.push_back(result);
    }
}

std::string_view PassiveBatch::Payload(const Result& result) const {
    return std::string_view(payloads_).substr(result.offset, result.length);
}

std::unique_ptr<NetworkPassiveEvent> PassiveBatch::MakeEvent(const Result& result) const {
    return MakeEvent(result.type, result.connectID, result.protoID, Payload(result));
}

std::unique_ptr<NetworkPassiveEvent> PassiveBatch::MakeEvent(NetworkEventType type, int64_t connectID,
                                                             int protoID, std::string_view payload) {
    using T = NetworkEventType;
    switch (type) {
        case T::NetworkEvent_ReceivedMessage:
            return std::make_unique<NetworkEvent_ReceivedMessage>(connectID, protoID, std::string(payload));
        case T::NetworkEvent_ConnectOK:
            return std::make_unique<NetworkEvent_ConnectOK>(connectID);
        case T::NetworkEvent_ConnectFail:
            return std::make_unique<NetworkEvent_ConnectFail>(connectID);
        case T::NetworkEvent_ConnectionLost:
            return std::make_unique<NetworkEvent_ConnectionLost>(connectID);
        case T::NetworkEvent_ConnectionError:
            return std::make_unique<NetworkEvent_ConnectionError>(connectID);
        case T::NetworkEvent_SocketClosed:
            return std::make_unique<NetworkEvent_SocketClosed>(connectID);
        default:
            return nullptr;
    }
}

void PassiveBatch::Clear() {
    ClearKeepingModestStorage(results_, payloads_);
}

void PassiveBatch::DropFront(size_t count) {
    if (count >= results_.size()) {
        Clear();
        return;
    }
    const size_t base = results_[count].offset;
    results_.erase(results_.begin(), results_.begin() + static_cast<std::ptrdiff_t>(count));
    payloads_.erase(0, base);
    for (Result& result : results_) result.offset -= base;
}

void PassiveBatch::Swap(PassiveBatch& other) noexcept {
    results_.swap(other.results_);
    payloads_.swap(other.payloads_);
}

// --- NetworkQueues ---

NetworkQueues::NetworkQueues() : wakeup_(std::make_shared<PollerWakeup>()) {}

template <typename Append>
void NetworkQueues::QueueRequest(Append append) {
    bool wasEmpty = false;
    {
        std::lock_guard guard(activeLock_);
        wasEmpty = activeEvents_.Empty();
        append(activeEvents_);
        if (wasEmpty) activeQueued_.store(true, std::memory_order_release);
    }
    // A queue that already held requests had its wake-up, or the poller has
    // yet to look at it; a poller that is not waiting takes it next cycle.
    if (wasEmpty && pollerWaiting_.load()) wakeup_->Wake();
}

bool NetworkQueues::BeginPollerWait() {
    pollerWaiting_.store(true);
    std::lock_guard guard(activeLock_);
    return !activeEvents_.Empty();
}

void NetworkQueues::AddActiveEvent(std::unique_ptr<NetworkActiveEvent> ev) {
    if (!ev) return;
    QueueRequest([&](ActiveBatch& queue) { queue.AddEvent(std::move(ev)); });
}

void NetworkQueues::AddSendMessage(int64_t connectID, int protoID, std::string_view msg) {
    QueueRequest([&](ActiveBatch& queue) { queue.AddMessage(connectID, protoID, msg); });
}

void NetworkQueues::PopAllActiveEvent(ActiveBatch& batch) {
    batch.Clear();
    // Looking costs no lock while nothing is queued (a polling poller looks
    // all the time); a request queued just after the look is taken next time.
    if (!activeQueued_.load(std::memory_order_acquire)) return;
    std::lock_guard guard(activeLock_);
    batch.Swap(activeEvents_);
    activeQueued_.store(false, std::memory_order_relaxed);
}

std::vector<std::unique_ptr<NetworkActiveEvent>> NetworkQueues::PopAllActiveEvent() {
    ActiveBatch batch;
    PopAllActiveEvent(batch);
    std::vector<std::unique_ptr<NetworkActiveEvent>> events;
    events.reserve(batch.Requests().size());
    for (ActiveBatch::Request& request : batch.Requests()) {
        if (request.event) {
            events.push_back(std::move(request.event));
        } else {
            events.push_back(std::make_unique<NetworkEvent_SendMessage>(request.connectID, request.protoID,
                                                                        std::string(batch.Payload(request))));
        }
    }
    return events;
}

void NetworkQueues::AddPassiveEvent(std::unique_ptr<NetworkPassiveEvent> ev) {
    if (!ev) return;
    std::lock_guard guard(passiveLock_);
    if (ev->EventType() == NetworkEventType::NetworkEvent_ReceivedMessage) {
        auto& msg = static_cast<NetworkEvent_ReceivedMessage&>(*ev);
        passiveEvents_.AddMessage(msg.ConnectID(), msg.ProtoID(), msg.Msg());
    } else {
        passiveEvents_.Add(ev->EventType(), ev->ConnectID());
    }
    CountPassive();
}

void NetworkQueues::AddPassiveEvent(NetworkEventType type, int64_t connectID) {
    std::lock_guard guard(passiveLock_);
    passiveEvents_.Add(type, connectID);
    CountPassive();
}

void NetworkQueues::AddPassiveEvents(PassiveBatch& events) {
    if (events.Empty()) return;
    {
        std::lock_guard guard(passiveLock_);
        if (passiveEvents_.Size() == passiveHead_) {
            // Nothing waits: the batch becomes the queue, the queue's storage the batch's.
            passiveEvents_.Clear();
            passiveHead_ = 0;
            passiveEvents_.Swap(events);
        } else {
            passiveEvents_.Append(events, 0, events.Size());
        }
        CountPassive();
    }
    events.Clear();
}

void NetworkQueues::PopPassiveEvents(size_t count, PassiveBatch& batch) {
    batch.Clear();
    std::lock_guard guard(passiveLock_);
    const size_t queued = passiveEvents_.Size() - passiveHead_;
    const size_t taken = std::min(count, queued);
    if (taken == 0) return;
    if (passiveHead_ == 0 && taken == queued) {
        batch.Swap(passiveEvents_);
        CountPassive();
        return;
    }
    batch.Append(passiveEvents_, passiveHead_, taken);
    passiveHead_ += taken;
    if (passiveHead_ == passiveEvents_.Size()) {
        passiveEvents_.Clear();
        passiveHead_ = 0;
    } else if (passiveHead_ * 2 >= passiveEvents_.Size()) {
        passiveEvents_.DropFront(passiveHead_);
        passiveHead_ = 0;
    }
    CountPassive();
}

std::vector<std::unique_ptr<NetworkPassiveEvent>> NetworkQueues::PopAllPassiveEvent() {
    return PopPassiveEvents(SIZE_MAX);
}

std::vector<std::unique_ptr<NetworkPassiveEvent>> NetworkQueues::PopPassiveEvents(size_t count) {
    PassiveBatch batch;
    PopPassiveEvents(count, batch);
    std::vector<std::unique_ptr<NetworkPassiveEvent>> events;
    events.reserve(batch.Size());
    for (const PassiveBatch::Result& result : batch.Results())
        if (auto ev = batch.MakeEvent(result)) events.push_back(std::move(ev));
    return events;
}

size_t NetworkQueues::PassiveEventCount() {
    return passiveCount_.load(std::memory_order_acquire);
}

void NetworkQueues::CountPassive() {
    passiveCount_.store(passiveEvents_.Size() - passiveHead_, std::memory_order_release);
}

}  // namespace cove::net

#include "net/tcp/network_queues.h"

namespace cove::net {
namespace {

template <typename Event>
std::vector<std::unique_ptr<Event>> TakeAll(std::mutex& lock, std::vector<std::unique_ptr<Event>>& queue) {
    std::vector<std::unique_ptr<Event>> batch;
    std::lock_guard guard(lock);
    batch.swap(queue);
    return batch;
}

}  // namespace

void NetworkQueues::AddActiveEvent(std::unique_ptr<NetworkActiveEvent> ev) {
    std::lock_guard guard(activeLock_);
    activeEvents_.push_back(std::move(ev));
}

std::vector<std::unique_ptr<NetworkActiveEvent>> NetworkQueues::PopAllActiveEvent() {
    return TakeAll(activeLock_, activeEvents_);
}

void NetworkQueues::AddPassiveEvent(std::unique_ptr<NetworkPassiveEvent> ev) {
    std::lock_guard guard(passiveLock_);
    passiveEvents_.push_back(std::move(ev));
}

void NetworkQueues::AddPassiveEvents(std::vector<std::unique_ptr<NetworkPassiveEvent>> events) {
    std::lock_guard guard(passiveLock_);
    if (passiveEvents_.empty()) {
        passiveEvents_.swap(events);
        return;
    }
    for (auto& ev : events) passiveEvents_.push_back(std::move(ev));
}

std::vector<std::unique_ptr<NetworkPassiveEvent>> NetworkQueues::PopAllPassiveEvent() {
    return TakeAll(passiveLock_, passiveEvents_);
}

size_t NetworkQueues::PassiveEventCount() {
    std::lock_guard guard(passiveLock_);
    return passiveEvents_.size();
}

}  // namespace cove::net

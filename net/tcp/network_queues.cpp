#include "net/tcp/network_queues.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace cove::net {

NetworkQueues::NetworkQueues() : wakeup_(std::make_shared<PollerWakeup>()) {}

void NetworkQueues::AddActiveEvent(std::unique_ptr<NetworkActiveEvent> ev) {
    {
        std::lock_guard guard(activeLock_);
        activeEvents_.push_back(std::move(ev));
    }
    wakeup_->Wake();
}

std::vector<std::unique_ptr<NetworkActiveEvent>> NetworkQueues::PopAllActiveEvent() {
    std::vector<std::unique_ptr<NetworkActiveEvent>> batch;
    std::lock_guard guard(activeLock_);
    batch.swap(activeEvents_);
    return batch;
}

void NetworkQueues::AddPassiveEvent(std::unique_ptr<NetworkPassiveEvent> ev) {
    std::lock_guard guard(passiveLock_);
    passiveEvents_.push_back(std::move(ev));
}

void NetworkQueues::AddPassiveEvents(std::vector<std::unique_ptr<NetworkPassiveEvent>> events) {
    std::lock_guard guard(passiveLock_);
    passiveEvents_.insert(passiveEvents_.end(), std::make_move_iterator(events.begin()),
                          std::make_move_iterator(events.end()));
}

std::vector<std::unique_ptr<NetworkPassiveEvent>> NetworkQueues::PopAllPassiveEvent() {
    return PopPassiveEvents(SIZE_MAX);
}

std::vector<std::unique_ptr<NetworkPassiveEvent>> NetworkQueues::PopPassiveEvents(size_t count) {
    std::vector<std::unique_ptr<NetworkPassiveEvent>> batch;
    std::lock_guard guard(passiveLock_);
    const size_t taken = std::min(count, passiveEvents_.size());
    const auto end = passiveEvents_.begin() + static_cast<std::ptrdiff_t>(taken);
    batch.assign(std::make_move_iterator(passiveEvents_.begin()), std::make_move_iterator(end));
    passiveEvents_.erase(passiveEvents_.begin(), end);
    return batch;
}

size_t NetworkQueues::PassiveEventCount() {
    std::lock_guard guard(passiveLock_);
    return passiveEvents_.size();
}

}  // namespace cove::net

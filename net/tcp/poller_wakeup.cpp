#include "net/tcp/poller_wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace cove::net {

PollerWakeup::PollerWakeup() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PollerWakeup::~PollerWakeup() {
    if (fd_ >= 0) ::close(fd_);
}

void PollerWakeup::Wake() {
    if (fd_ < 0) return;
    const uint64_t one = 1;
    // A full counter already wakes the poller; nothing is lost when this fails.
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void PollerWakeup::Drain() {
    if (fd_ < 0) return;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

}  // namespace cove::net

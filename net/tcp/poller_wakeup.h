#pragma once
// An eventfd the poller keeps in its poll set, so that a request from the
// main thread, a finished name lookup or Stop ends its wait at once instead
// of after the next time-out. Shared by everything that may wake the poller;
// the descriptor closes with the last owner, so a lookup that finishes after
// its poller is gone never writes to a reused descriptor.
#include <memory>

namespace cove::net {

class PollerWakeup {
public:
    PollerWakeup();
    ~PollerWakeup();
    PollerWakeup(const PollerWakeup&) = delete;
    PollerWakeup& operator=(const PollerWakeup&) = delete;

    // Any thread: the next (or the current) wait of the poller returns.
    void Wake();
    // Poller thread: clears the signal after the wait returned.
    void Drain();
    // The descriptor to poll for POLLIN; -1 when it could not be made (the
    // poller then falls back to its time-outs).
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace cove::net

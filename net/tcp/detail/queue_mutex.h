#pragma once
// The lock of a queue between the main thread and the poller. Both hold it
// only for one append or one swap, a few dozen nanoseconds, so a thread that
// finds it taken retries briefly before it sleeps: during a burst the two
// threads meet on it often, and a sleep and a wake-up there cost far more
// than the wait.
#include <mutex>
#include <thread>

namespace cove::net::detail {

class QueueMutex {
public:
    void lock() {
        for (int i = 0; i < kTries; ++i) {
            if (mutex_.try_lock()) return;
            if (i >= kTries / 2) std::this_thread::yield();
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    static constexpr int kTries = 64;
    std::mutex mutex_;
};

}  // namespace cove::net::detail

#include "base/main_thread.h"

#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"

namespace cove::main_thread {
namespace {

struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> work;
};

// Never destroyed: a thread may still post while the process ends.
Queue& TheQueue() {
    static auto* queue = new Queue;
    return *queue;
}

}  // namespace

void Post(std::function<void()> work) {
    if (!work) return;
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.work.push_back(std::move(work));
}

size_t Drain() {
    std::vector<std::function<void()>> batch;
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        batch.swap(q.work);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (const std::exception& e) {
            Console::Error(std::string("###### main thread work: ") + e.what());
        } catch (...) {
            Console::Error("###### main thread work: unknown exception");
        }
    }
    return batch.size();
}

size_t Pending() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.work.size();
}

}  // namespace cove::main_thread

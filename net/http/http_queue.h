#pragma once
// The locked queue by which every report of an HTTP exchange crosses from the
// transfer thread to the main thread, which takes one report per frame.
#include <deque>
#include <memory>
#include <mutex>

#include "net/http/http_queue_data.h"

namespace cove::net {

class HttpQueue {
public:
    // The process-wide queue. It is never destroyed, so that transfers
    // finishing while the process ends still find it.
    static HttpQueue& shareSelf();

    // Any thread.
    void Push(std::shared_ptr<HttpQueueData> hqd);
    // The oldest report, or none.
    std::shared_ptr<HttpQueueData> Pop();
    // Main thread, once per frame: runs at most one report.
    void onUpdateMainThread();
    size_t Count() const;

private:
    mutable std::mutex m_Lock;
    std::deque<std::shared_ptr<HttpQueueData>> m_PacketQueue;
};

}  // namespace cove::net

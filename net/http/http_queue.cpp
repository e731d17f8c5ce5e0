#include "net/http/http_queue.h"

namespace cove::net {

HttpQueue& HttpQueue::shareSelf() {
    static HttpQueue* queue = new HttpQueue();
    return *queue;
}

void HttpQueue::Push(std::shared_ptr<HttpQueueData> hqd) {
    std::lock_guard lock(m_Lock);
    m_PacketQueue.push_back(std::move(hqd));
}

std::shared_ptr<HttpQueueData> HttpQueue::Pop() {
    std::lock_guard lock(m_Lock);
    if (m_PacketQueue.empty()) return nullptr;
    auto item = std::move(m_PacketQueue.front());
    m_PacketQueue.pop_front();
    return item;
}

void HttpQueue::onUpdateMainThread() {
    if (!allReadyPerFrame_) {
        if (auto item = Pop()) item->run();
        return;
    }
    std::deque<std::shared_ptr<HttpQueueData>> ready;
    {
        std::lock_guard lock(m_Lock);
        ready.swap(m_PacketQueue);
    }
    for (auto& item : ready) item->run();
}

size_t HttpQueue::Count() const {
    std::lock_guard lock(m_Lock);
    return m_PacketQueue.size();
}

}  // namespace cove::net

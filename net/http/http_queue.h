#pragma once
// The locked queue by which every report of an HTTP exchange crosses from the
// transfer thread to the main thread, which takes one report per frame. A
// build with COVE_HTTP_ALL_READY_PER_FRAME on takes every report that is
// ready when the frame starts instead.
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
    // Main thread, once per frame: runs at most one report, or every report
    // queued before the call when AllReadyPerFrame is on (reports that the
    // callbacks queue wait for the next frame).
    void onUpdateMainThread();
    size_t Count() const;

    // Whether a frame runs every ready report; the build setting is the default.
    bool AllReadyPerFrame() const { return allReadyPerFrame_; }
    void SetAllReadyPerFrame(bool on) { allReadyPerFrame_ = on; }

private:
#ifdef COVE_HTTP_ALL_READY_PER_FRAME
    static constexpr bool kAllReadyPerFrameBuild = true;
#else
    static constexpr bool kAllReadyPerFrameBuild = false;
#endif
    mutable std::mutex m_Lock;
    std::deque<std::shared_ptr<HttpQueueData>> m_PacketQueue;
    bool allReadyPerFrame_ = kAllReadyPerFrameBuild;
};

}  // namespace cove::net

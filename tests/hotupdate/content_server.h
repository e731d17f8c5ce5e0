#pragma once
// A content server on a free loopback port for the update tests, drills and
// benchmarks: the tree <base>/<app version>/<group>/<platform>/... served
// from memory, with faults that a test queues per file.
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/net/http/loopback_http_server.h"

namespace cove::test {

enum class ContentFault {
    DropMidBody,  // half the body in chunks, then the connection drops
    ShortBody,    // Content-Length of the whole file, half the bytes, then a drop
    NotFound,     // 404
    ServerError,  // 500
    WrongFile,    // 200 with other bytes
    IgnoreRange,  // the whole file with 200 even when a range was asked for
};

class ContentServer {
public:
    explicit ContentServer(std::string appVersion = "1.0.0", std::string group = "0",
                           std::string platform = "Android");

    // Files by path relative to the content directory.
    void Put(const std::string& relPath, std::string bytes);
    void Remove(const std::string& relPath);
    // The next requests of the file meet these faults, one each, in order.
    void Fault(const std::string& relPath, std::vector<ContentFault> faults);
    // Every file request waits this long before it is answered.
    void SetDelay(std::chrono::milliseconds delay) { delayMs_ = static_cast<int>(delay.count()); }
    // Files are served from the stored bytes as a stream instead of a copy
    // per reply (for large files); ranges are then not honoured.
    void SetStreaming(bool streaming) { streaming_ = streaming; }
    // Requests of the file are held until Release or until the server stops.
    void Hold(const std::string& relPath);
    void Release(const std::string& relPath);
    void Start();

    // The content server's base ("ftp") and the content directory URL.
    std::string Base() const { return http_.Base(); }
    std::string Dir() const { return http_.Base() + dirPath_; }
    // Requests per relative path, and the most served at once.
    int RequestsFor(const std::string& relPath) const;
    std::vector<std::string> RequestedPaths() const;
    int MaxConcurrent() const { return maxActive_.load(); }
    // Requests that asked for a byte range of the file.
    int RangeRequestsFor(const std::string& relPath) const;
    LoopbackHttpServer& http() { return http_; }

private:
    void Serve(const httplib::Request& req, httplib::Response& res);

    std::string dirPath_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const std::string>> files_;
    std::atomic<bool> streaming_{false};
    std::map<std::string, std::deque<ContentFault>> faults_;
    std::vector<std::string> requested_;
    std::map<std::string, int> ranged_;
    std::vector<std::string> held_;
    std::atomic<int> delayMs_{0};
    std::atomic<int> active_{0};
    std::atomic<int> maxActive_{0};
    // Last, so that it stops (and its handlers end) before the state above goes.
    LoopbackHttpServer http_;
};

}  // namespace cove::test

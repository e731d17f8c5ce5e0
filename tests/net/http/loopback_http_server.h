#pragma once
// An HTTP server on a free 127.0.0.1 port, started inside a test, that keeps
// what each request carried so that the test can check what the client sent.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cove::test {

struct SeenRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // as written on the request line
    std::multimap<std::string, std::string> params;  // query, decoded
    httplib::Headers headers;
    std::string body;

    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    static constexpr std::chrono::milliseconds kWait{5000};

    LoopbackHttpServer();
    // Releases handlers that hold replies back, then stops.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Routes (before Start). Every request they serve is recorded first.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    // A route that answers `status` with `body`.
    void Reply(const std::string& pattern, int status, std::string body);
    // A route that holds its reply back until the server stops (or `limit`).
    void Hold(const std::string& pattern, std::chrono::milliseconds limit = kWait);
    void Start();

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string Base() const;
    std::vector<SeenRequest> Requests() const;
    bool WaitForRequests(size_t count, std::chrono::milliseconds limit = kWait) const;

    // Blocks a handler until the server stops or `limit` passes.
    void HoldBack(std::chrono::milliseconds limit);

    // A loopback port on which nothing listens (bound, never listening, for
    // the rest of the process).
    static int RefusedPort();

private:
    Handler Recorded(Handler handler);

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<SeenRequest> seen_;
    bool stopping_ = false;
};

// Steps "frames" (one call of `frame` each) until `done` or the limit; false
// when the limit passed first.
bool PumpFrames(const std::function<void()>& frame, const std::function<bool()>& done,
                std::chrono::milliseconds limit = LoopbackHttpServer::kWait);

}  // namespace cove::test

#include "tests/net/http/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cove::test {

std::string SeenRequest::Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

bool SeenRequest::HasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }

// Without TCP_NODELAY every reply after the first on a kept-alive connection
// waits for the delayed ACK.
LoopbackHttpServer::LoopbackHttpServer() {
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

LoopbackHttpServer::Handler LoopbackHttpServer::Recorded(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        SeenRequest seen{req.method, req.path, req.target, {}, req.headers, req.body};
        for (const auto& [key, value] : req.params) seen.params.emplace(key, value);
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(std::move(seen));
        }
        changed_.notify_all();
        handler(req, res);
    };
}

void LoopbackHttpServer::Get(const std::string& pattern, Handler handler) {
    server_.Get(pattern, Recorded(std::move(handler)));
}

void LoopbackHttpServer::Post(const std::string& pattern, Handler handler) {
    server_.Post(pattern, Recorded(std::move(handler)));
}

void LoopbackHttpServer::Reply(const std::string& pattern, int status, std::string body) {
    Get(pattern, [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/plain");
    });
}

void LoopbackHttpServer::Hold(const std::string& pattern, std::chrono::milliseconds limit) {
    Get(pattern, [this, limit](const httplib::Request&, httplib::Response& res) {
        HoldBack(limit);
        res.set_content("late", "text/plain");
    });
}

void LoopbackHttpServer::HoldBack(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return stopping_; });
}

void LoopbackHttpServer::Start() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackHttpServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<SeenRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return seen_.size() >= count; });
}

int LoopbackHttpServer::RefusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The socket stays bound, never listening, until the process ends:
    // connections are refused, and no server of a test running beside this
    // one can be handed the same port in the meantime.
    return ntohs(addr.sin_port);
}

bool PumpFrames(const std::function<void()>& frame, const std::function<bool()>& done,
                std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace cove::test

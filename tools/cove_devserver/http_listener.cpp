#include "tools/cove_devserver/http_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>

namespace cove::devserver {

using Clock = std::chrono::steady_clock;

struct HttpListener::Connection {
    int fd = -1;
    std::string buffer;  // bytes read and not yet taken by the library
    size_t head = 0;     // first untaken byte of `buffer`
    Clock::time_point deadline;
    std::vector<std::string> ranges;  // the request's "Range" values, kept from the library
    bool closing = false;             // answered and shut for writing: input is read and dropped

    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
    std::string_view Pending() const { return std::string_view(buffer).substr(head); }
    void Take(size_t n) {
        head += n;
        if (head == buffer.size()) {
            buffer.clear();
            head = 0;
        }
    }
    void Compact() {
        buffer.erase(0, head);
        head = 0;
    }
};

namespace {

constexpr size_t kReadChunk = 64 * 1024;

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Empty lines before a request line are allowed and skipped.
void SkipEmptyLines(HttpListener::Connection& c) {
    std::string_view p = c.Pending();
    size_t n = 0;
    while (n < p.size() && (p[n] == '\r' || p[n] == '\n')) ++n;
    c.Take(n);
}

// The length of the header block at the start of `bytes` (its blank line
// included); 0 while it is incomplete.
size_t HeaderBlockLength(std::string_view bytes) {
    for (size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return 0;
}

// The library answers any "Range" it cannot parse with 416 before a handler
// runs, and applies the ranges it can parse itself. Ranges are answered by
// the dev server's own rules instead: the header lines leave the block
// here and come back to the request just before routing.
void TakeRangeLines(HttpListener::Connection& c, size_t blockLength) {
    c.Compact();
    c.ranges.clear();
    std::string& b = c.buffer;
    size_t lineStart = b.find('\n');  // the request line stays
    while (lineStart != std::string::npos && lineStart + 1 < blockLength) {
        const size_t start = lineStart + 1;
        const size_t end = b.find('\n', start);
        if (end == std::string::npos || end >= blockLength) break;
        std::string_view line(b.data() + start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), "range")) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (IsSpace(value.front()))) value.remove_prefix(1);
            while (!value.empty() && (IsSpace(value.back()) || value.back() == '\r')) value.remove_suffix(1);
            c.ranges.emplace_back(value);
            b.erase(start, end - start + 1);
            blockLength -= end - start + 1;
            lineStart = start - 1;
            continue;
        }
        lineStart = end;
    }
}

// A connection as the library reads and writes it: the bytes the event
// thread already read come first, then the socket, with a bound on every wait.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(HttpListener::Connection& c, int ioMilliseconds) : c_(c), ioMs_(ioMilliseconds) {}

    bool is_readable() const override { return !c_.Pending().empty() || Wait(POLLIN); }
    bool is_writable() const override { return Wait(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (c_.Pending().empty()) {
            const ssize_t got = Fill();
            if (got <= 0) return got;
        }
        const size_t n = std::min(size, c_.Pending().size());
        std::memcpy(ptr, c_.Pending().data(), n);
        c_.Take(n);
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(c_.fd, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(POLLOUT)) continue;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(c_.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) Describe(addr, len, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(c_.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) Describe(addr, len, ip, port);
    }
    socket_t socket() const override { return c_.fd; }

private:
    static void Describe(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
        char host[NI_MAXHOST];
        char serv[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                          NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(serv);
        }
    }

    bool Wait(short events) const {
        pollfd p{c_.fd, events, 0};
        for (;;) {
            const int r = ::poll(&p, 1, ioMs_);
            if (r < 0 && errno == EINTR) continue;
            return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0 && (p.revents & POLLNVAL) == 0;
        }
    }

    // Reads what the socket has; 0 at its end, -1 on an error or a stall.
    ssize_t Fill() {
        c_.Compact();
        for (;;) {
            const size_t old = c_.buffer.size();
            c_.buffer.resize(old + kReadChunk);
            const ssize_t n = ::recv(c_.fd, c_.buffer.data() + old, kReadChunk, 0);
            c_.buffer.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && Wait(POLLIN)) continue;
            return -1;
        }
    }

    HttpListener::Connection& c_;
    int ioMs_;
};

int Bind(const std::string& host, int port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found)) {
        *error = "cannot resolve " + host + ": " + ::gai_strerror(r);
        return -1;
    }
    int fd = -1;
    std::string why = "no address";
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
            why = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) *error = "cannot bind " + host + ":" + service + ": " + why;
    return fd;
}

int BoundPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// Reads what the socket holds, up to a little past `limit` pending bytes;
// false once the client has closed its side or the connection failed (what
// arrived before may still be a whole request).
bool ReadAvailable(HttpListener::Connection& c, size_t limit) {
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            c.buffer.append(chunk, static_cast<size_t>(got));
            if (c.Pending().size() > limit) return true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// A short answer to a client that is being dropped; best effort, never waits.
void SendAndForget(int fd, std::string_view text) {
    [[maybe_unused]] ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A refused client gets its answer and the end of the stream, and what it
// still sends is read and dropped for a moment: closing with unread input
// would reset the connection and could destroy the answer before the
// client reads it.
void Linger(HttpListener::Connection& c, std::string_view reply) {
    SendAndForget(c.fd, reply);
    ::shutdown(c.fd, SHUT_WR);
    c.closing = true;
    c.buffer.clear();
    c.head = 0;
    c.deadline = Clock::now() + std::chrono::seconds(2);
}

constexpr std::string_view kTimeoutReply =
    "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kTooLargeReply =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

}  // namespace

bool ListenServer::ProcessOne(httplib::Stream& stream, bool closeAfter, bool& connectionClosed,
                              const std::function<void(httplib::Request&)>& setup) {
    return process_request(stream, closeAfter, connectionClosed, setup);
}

HttpListener::HttpListener(ListenServer& server, ListenerOptions options)
    : server_(server), options_(options) {
    server_.set_keep_alive_timeout(options_.idleSeconds);
    server_.set_keep_alive_max_count(1000000);
}

HttpListener::~HttpListener() {
    Stop();
}

bool HttpListener::Start(const std::string& host, int port, int* boundPort, std::string* error) {
    listenFd_ = Bind(host, port, error);
    if (listenFd_ < 0) return false;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        *error = std::string("eventfd: ") + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    *boundPort = BoundPort(listenFd_);
    server_.MarkServing(listenFd_);
    stopping_ = false;
    eventThread_ = std::thread([this] { EventLoop(); });
    for (int i = 0; i < std::max(1, options_.threads); ++i) workers_.emplace_back([this] { WorkerLoop(); });
    return true;
}

void HttpListener::Stop() {
    if (!eventThread_.joinable()) return;
    stopping_ = true;
    server_.MarkServing(-1);
    Wake();
    eventThread_.join();
    {
        // A worker in a read or a write sees the end of its connection at once.
        std::lock_guard lock(mutex_);
        for (int fd : busy_) ::shutdown(fd, SHUT_RDWR);
    }
    ready_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    work_.clear();
    returned_.clear();
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void HttpListener::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void HttpListener::Hand(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(connection));
    }
    ready_.notify_one();
}

void HttpListener::GiveBack(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard lock(mutex_);
        returned_.push_back(std::move(connection));
    }
    Wake();
}

void HttpListener::EventLoop() {
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::unordered_map<int, std::unique_ptr<Connection>> waiting;
    auto watch = [&](std::unique_ptr<Connection> c) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = c->fd;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, c->fd, &ev) == 0) waiting[c->fd] = std::move(c);
    };
    // On to a worker once the header block is whole; dropped when it grows
    // too large. False while the connection keeps waiting.
    auto advance = [&](std::unique_ptr<Connection>& c) -> bool {
        SkipEmptyLines(*c);
        if (HeaderBlockLength(c->Pending()) > 0) {
            Hand(std::move(c));
            return true;
        }
        if (c->Pending().size() > options_.maxHeaderBytes) Linger(*c, kTooLargeReply);
        return false;
    };
    for (int fd : {listenFd_, wakeFd_}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
    }
    const auto headerTime = std::chrono::seconds(options_.headerSeconds);
    const auto idleTime = std::chrono::seconds(options_.idleSeconds);
    auto nextSweep = Clock::now();
    epoll_event events[256];
    while (!stopping_) {
        const int n = ::epoll_wait(epoll, events, 256, 100);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listenFd_) {
                // A new connection's header time counts from its accept.
                while (auto c = Accept()) {
                    c->deadline = Clock::now() + headerTime;
                    watch(std::move(c));
                }
                continue;
            }
            if (fd == wakeFd_) {
                uint64_t count = 0;
                [[maybe_unused]] ssize_t r = ::read(wakeFd_, &count, sizeof count);
                std::vector<std::unique_ptr<Connection>> back;
                {
                    std::lock_guard lock(mutex_);
                    back.swap(returned_);
                }
                for (auto& c : back) {
                    c->Compact();
                    c->deadline = Clock::now() + (c->Pending().empty() ? idleTime : headerTime);
                    if (!advance(c)) watch(std::move(c));
                }
                continue;
            }
            auto it = waiting.find(fd);
            if (it == waiting.end()) continue;
            Connection& c = *it->second;
            if (c.closing) {
                if (!ReadAvailable(c, 0) || c.Pending().size() > options_.maxHeaderBytes) {
                    ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
                    waiting.erase(it);
                } else {
                    c.buffer.clear();
                    c.head = 0;
                }
                continue;
            }
            const bool wasIdle = c.Pending().empty();
            const bool open = ReadAvailable(c, options_.maxHeaderBytes);
            if (wasIdle && !c.Pending().empty()) c.deadline = Clock::now() + headerTime;
            ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
            std::unique_ptr<Connection> owned = std::move(it->second);
            waiting.erase(it);
            if (!advance(owned) && open) watch(std::move(owned));
        }
        if (Clock::now() >= nextSweep) {
            const auto now = Clock::now();
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (it->second->deadline > now) {
                    ++it;
                    continue;
                }
                if (!it->second->closing && !it->second->Pending().empty()) {
                    Linger(*it->second, kTimeoutReply);
                    ++it;
                    continue;
                }
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, it->first, nullptr);
                it = waiting.erase(it);
            }
            nextSweep = now + std::chrono::milliseconds(100);
        }
    }
    waiting.clear();
    ::close(epoll);
}

std::unique_ptr<HttpListener::Connection> HttpListener::Accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: the pending ones stay queued until some
            // close; a short pause keeps the loop from spinning on them.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return nullptr;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        return c;
    }
}

void HttpListener::WorkerLoop() {
    for (;;) {
        std::unique_ptr<Connection> c;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            if (work_.empty()) return;
            c = std::move(work_.front());
            work_.pop_front();
            busy_.insert(c->fd);
        }
        const int fd = c->fd;
        Serve(std::move(c));
        std::lock_guard lock(mutex_);
        busy_.erase(fd);
    }
}

void HttpListener::Serve(std::unique_ptr<Connection> c) {
    ConnectionStream stream(*c, options_.ioSeconds * 1000);
    for (;;) {
        TakeRangeLines(*c, HeaderBlockLength(c->Pending()));
        bool closed = false;
        const auto restore = [&c](httplib::Request& req) {
            for (const auto& value : c->ranges) req.headers.emplace("Range", value);
        };
        const bool ok = server_.ProcessOne(stream, stopping_, closed, restore);
        if (!ok || closed || stopping_) return;
        SkipEmptyLines(*c);
        if (HeaderBlockLength(c->Pending()) == 0) break;  // a pipelined request is served at once
    }
    GiveBack(std::move(c));
}

}  // namespace cove::devserver

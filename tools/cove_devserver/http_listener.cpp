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
#include <utility>

namespace cove::devserver {

using Clock = std::chrono::steady_clock;

struct HttpListener::Connection {
    int fd = -1;
    std::string buffer;  // bytes read and not yet taken by the library
    size_t head = 0;     // first untaken byte of `buffer`
    Clock::time_point deadline;
    std::vector<std::string> ranges;  // the request's "Range" values, kept from the library
    bool closing = false;             // answered and shut for writing: input is read and dropped
    bool idle = false;                // kept alive, waiting for its next request
    bool busy = false;                // a worker has it (under the listener's mutex)
    bool missed = false;              // an event came while busy (under the listener's mutex)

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

// A connection as the library reads and writes it: the bytes already read
// come first, then the socket, with a bound on every wait.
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
        if (::getpeername(c_.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            Describe(addr, len, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(c_.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            Describe(addr, len, ip, port);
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
            const int error = errno;
            c_.buffer.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
            if (n >= 0) return n;
            if (error == EINTR) continue;
            if ((error == EAGAIN || error == EWOULDBLOCK) && Wait(POLLIN)) continue;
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

void SetCork(int fd, bool on) {
    int value = on ? 1 : 0;
    ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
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
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;  // level-triggered and never read: once written, every worker wakes
    ev.data.fd = wakeFd_;
    if (wakeFd_ < 0 || epollFd_ < 0 || ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) {
        *error = std::string("epoll: ") + std::strerror(errno);
        for (int* fd : {&listenFd_, &wakeFd_, &epollFd_})
            if (*fd >= 0) ::close(std::exchange(*fd, -1));
        return false;
    }
    *boundPort = BoundPort(listenFd_);
    server_.MarkServing(listenFd_);
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    for (int i = 0; i < std::max(1, options_.threads); ++i) workers_.emplace_back([this] { WorkerLoop(); });
    return true;
}

void HttpListener::Stop() {
    if (!acceptThread_.joinable()) return;
    stopping_ = true;
    server_.MarkServing(-1);
    Wake();
    acceptThread_.join();
    {
        // A worker in a read or a write sees the end of its connection at once.
        std::lock_guard lock(mutex_);
        for (auto& [fd, c] : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
    workers_.clear();
    connections_.clear();
    for (int* fd : {&listenFd_, &wakeFd_, &epollFd_}) ::close(std::exchange(*fd, -1));
}

void HttpListener::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// Connections wait in the epoll set one event at a time (EPOLLONESHOT): the
// worker that takes an event has the connection to itself until it arms
// it again.
void HttpListener::Arm(int fd, int op) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, op, fd, &ev);
}

void HttpListener::AcceptLoop() {
    const auto headerTime = std::chrono::seconds(options_.headerSeconds);
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            while (auto c = Accept()) {
                const int fd = c->fd;
                c->deadline = Clock::now() + headerTime;  // a new connection's header time counts from here
                std::lock_guard lock(mutex_);
                connections_[fd] = std::move(c);
                Arm(fd, EPOLL_CTL_ADD);
            }
        }
        Sweep();
    }
}

// Drops the waiting connections whose time is up: a client in the middle of
// its headers gets 408 first, an idle kept-alive one just the close.
void HttpListener::Sweep() {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& c = *it->second;
        if (c.busy || c.deadline > now) {
            ++it;
            continue;
        }
        if (!c.closing && !c.Pending().empty()) {
            Linger(c, kTimeoutReply);
            ++it;
            continue;
        }
        it = connections_.erase(it);  // closes, and so leaves the epoll set
    }
}

std::unique_ptr<HttpListener::Connection> HttpListener::Accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: the pending ones stay queued until some
            // close; a short pause keeps the loop from spinning on them.
            if (errno == EMFILE || errno == ENFILE)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
    epoll_event events[8];
    while (!stopping_) {
        const int n = ::epoll_wait(epollFd_, events, 8, 1000);
        for (int i = 0; i < n && !stopping_; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wakeFd_) continue;
            Connection* c = nullptr;
            {
                std::lock_guard lock(mutex_);
                auto it = connections_.find(fd);
                if (it == connections_.end()) continue;
                c = it->second.get();
                // The worker that has it armed it again before letting it
                // go; it handles this event too.
                if (c->busy) {
                    c->missed = true;
                    continue;
                }
                c->busy = true;
            }
            while (Handle(*c)) {
            }
        }
    }
}

// True when the connection must be handled once more: an event for it came
// while this worker still had it.
bool HttpListener::Handle(Connection& c) {
    const bool open = ReadAvailable(c, c.closing ? 0 : options_.maxHeaderBytes);
    bool keep = open;
    if (c.closing) {
        c.buffer.clear();
        c.head = 0;
    } else {
        const bool wasIdle = c.idle;
        SkipEmptyLines(c);
        if (HeaderBlockLength(c.Pending()) > 0) {
            keep = Serve(c);
        } else if (c.Pending().size() > options_.maxHeaderBytes) {
            Linger(c, kTooLargeReply);
            keep = true;
        } else if (wasIdle && !c.Pending().empty()) {
            c.idle = false;  // its header time counts from its first byte
            c.deadline = Clock::now() + std::chrono::seconds(options_.headerSeconds);
        }
    }
    const int fd = c.fd;
    if (keep && !stopping_) Arm(fd, EPOLL_CTL_MOD);
    std::lock_guard lock(mutex_);
    if (!keep || stopping_) {
        connections_.erase(fd);
        return false;
    }
    if (c.missed) {
        c.missed = false;
        return true;
    }
    c.busy = false;
    return false;
}

// Serves the requests whose headers have arrived; false when the connection
// is to close. After the last one the connection waits for its next request.
bool HttpListener::Serve(Connection& c) {
    ConnectionStream stream(c, options_.ioSeconds * 1000);
    do {
        TakeRangeLines(c, HeaderBlockLength(c.Pending()));
        bool closed = false;
        const auto restore = [&c](httplib::Request& req) {
            for (const auto& value : c.ranges) req.headers.emplace("Range", value);
        };
        // Corked while the library writes: its status line and headers
        // leave with the first bytes of the body instead of in a packet of
        // their own, which would wake the client once more per reply.
        SetCork(c.fd, true);
        const bool served = server_.ProcessOne(stream, stopping_, closed, restore);
        SetCork(c.fd, false);
        if (!served || closed || stopping_) return false;
        SkipEmptyLines(c);
    } while (HeaderBlockLength(c.Pending()) > 0);  // a pipelined request is served at once
    c.Compact();
    c.idle = c.Pending().empty();
    c.deadline = Clock::now() + std::chrono::seconds(c.idle ? options_.idleSeconds : options_.headerSeconds);
    return true;
}

}  // namespace cove::devserver

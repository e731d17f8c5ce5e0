#include "tools/cove_devserver/tcp_game_server.h"
#include "net/tcp/message_stream.h"
#include "net/tcp/tcp_frame.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

namespace cove::devserver {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kMaxRoomName = 64;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string Frame(uint16_t proto, std::string_view payload) {
    net::MessageStream out;
    net::AppendFrame(out, proto, payload);
    return out.getBytes();
}

}  // namespace

struct TcpGameServer::Conn {
    int fd = -1;
    int64_t id = 0;
    net::MessageStream in;
    std::string out;                                    // bytes ready to write
    std::deque<std::pair<int64_t, std::string>> later;  // delayed frames, by due time
    size_t laterBytes = 0;
    std::string room;
    int64_t lastFrameMs = 0;
    int64_t stallUntilMs = 0;
    int64_t written = 0;
    int64_t dropAt = -1;  // close once this many bytes were written
    bool closing = false;
};

TcpGameServer::TcpGameServer(ServiceContext& context, TcpOptions options)
    : context_(context), options_(options) {}

TcpGameServer::~TcpGameServer() {
    Stop();
}

bool TcpGameServer::Start(const Endpoint& endpoint, std::string* error) {
    host_ = endpoint.host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(endpoint.port);
    if (::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        *error = "tcp: cannot resolve " + endpoint.host;
        return false;
    }
    listenFd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool bound = listenFd_ >= 0 && ::bind(listenFd_, found->ai_addr, found->ai_addrlen) == 0 &&
                       ::listen(listenFd_, 512) == 0;
    ::freeaddrinfo(found);
    if (!bound) {
        *error = "tcp: cannot listen on " + endpoint.host + ":" + port + ": " + std::strerror(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    SetNonBlocking(listenFd_);
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = "tcp: cannot create the wake pipe";
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TcpGameServer::Stop() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    char b = 0;
    (void)!::write(wakePipe_[1], &b, 1);
    thread_.join();
    for (auto& [fd, c] : conns_) ::close(fd);
    conns_.clear();
    rooms_.clear();
    connections_.store(0);
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    listenFd_ = wakePipe_[0] = wakePipe_[1] = -1;
}

std::string TcpGameServer::Address() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void TcpGameServer::Run() {
    std::vector<pollfd> fds;
    std::vector<int> order;
    while (!stop_.load()) {
        const int64_t now = SteadyMs();
        fds.clear();
        order.clear();
        fds.push_back({wakePipe_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        int timeout = 100;
        for (auto& [fd, c] : conns_) {
            while (!c->later.empty() && c->later.front().first <= now) {
                c->laterBytes -= c->later.front().second.size();
                c->out += c->later.front().second;
                c->later.pop_front();
            }
            if (!c->later.empty())
                timeout = std::min<int>(timeout, static_cast<int>(c->later.front().first - now));
            short events = 0;
            if (c->stallUntilMs > now) {
                timeout = std::min<int>(timeout, static_cast<int>(c->stallUntilMs - now));
            } else {
                events = POLLIN;
                if (!c->out.empty()) events |= POLLOUT;
            }
            fds.push_back({fd, events, 0});
            order.push_back(fd);
        }
        ::poll(fds.data(), fds.size(), std::max(timeout, 1));
        if (stop_.load()) break;
        if (fds[1].revents & POLLIN) Accept();
        const int64_t after = SteadyMs();
        for (size_t i = 0; i < order.size(); ++i) {
            auto it = conns_.find(order[i]);
            if (it == conns_.end()) continue;
            Conn& c = *it->second;
            const short revents = fds[i + 2].revents;
            if (c.stallUntilMs > after) continue;
            if (revents & (POLLIN | POLLHUP | POLLERR)) Read(c);
            if (!c.closing && (revents & POLLOUT)) Write(c, after);
            if (!c.closing && c.stallUntilMs <= after &&
                after - c.lastFrameMs > options_.idleSeconds * 1000LL) {
                c.closing = true;
                context_.log.Event("tcp: connection " + std::to_string(c.id) + " idle, closed");
            }
        }
        for (auto it = conns_.begin(); it != conns_.end();) {
            if (it->second->closing) {
                int fd = it->first;
                ++it;
                Close(fd, nullptr);
            } else {
                ++it;
            }
        }
    }
}

void TcpGameServer::Accept() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (conns_.size() >= options_.maxConnections) {
            ::close(fd);
            context_.log.Event("tcp: connection refused, limit reached");
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->id = nextId_++;
        c->lastFrameMs = SteadyMs();
        conns_[fd] = std::move(c);
        connections_.store(conns_.size());
    }
}

void TcpGameServer::Read(Conn& c) {
    char buffer[kReadChunk];
    ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        c.closing = true;
        return;
    }
    if (n < 0) return;
    c.in.insert(c.in.size(), std::string_view(buffer, static_cast<size_t>(n)));
    const int64_t now = SteadyMs();
    auto cut = net::CutFrames(c.in, [&](uint16_t proto, std::string_view payload) {
        if (c.closing) return;
        if (payload.size() + net::FRAME_HEADER_SIZE > options_.maxFrame) {
            context_.log.Event("tcp: connection " + std::to_string(c.id) + " frame over the limit, closed");
            c.closing = true;
            return;
        }
        OnFrame(c, proto, payload, now);
    });
    if (c.closing) return;
    if (cut.malformed) {
        context_.log.Event("tcp: connection " + std::to_string(c.id) + " sent a frame of length " +
                           std::to_string(cut.badLength) + ", closed");
        c.closing = true;
        return;
    }
    // A pending frame longer than the limit is refused before it is buffered whole.
    if (c.in.size() >= 2) {
        const size_t length = c.in.getByte(0) | (static_cast<size_t>(c.in.getByte(1)) << 8);
        if (length > options_.maxFrame) {
            context_.log.Event("tcp: connection " + std::to_string(c.id) + " frame over the limit, closed");
            c.closing = true;
        }
    }
}

void TcpGameServer::Write(Conn& c, int64_t nowMs) {
    size_t length = c.out.size();
    if (c.dropAt >= 0)
        length = std::min<size_t>(length, static_cast<size_t>(std::max<int64_t>(0, c.dropAt - c.written)));
    ssize_t n = length == 0 ? 0 : ::send(c.fd, c.out.data(), length, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        c.closing = true;
        return;
    }
    if (n > 0) {
        c.out.erase(0, static_cast<size_t>(n));
        c.written += n;
    }
    if (c.dropAt >= 0 && c.written >= c.dropAt) {
        context_.log.Event("tcp: connection " + std::to_string(c.id) + " dropped by a fault");
        c.closing = true;
    }
}

void TcpGameServer::Queue(Conn& c, uint16_t proto, std::string_view payload) {
    std::string frame = Frame(proto, payload);
    if (currentFault_ && currentFault_->kind == FaultKind::Corrupt && !frame.empty()) {
        const size_t at =
            currentFault_->value >= 0 ? static_cast<size_t>(currentFault_->value) : frame.size() / 2;
        if (at < frame.size()) frame[at] ^= static_cast<char>(0xFF);
    }
    // Delayed frames count against the same bound as the ones ready to go.
    if (c.out.size() + c.laterBytes + frame.size() > options_.maxSendBuffer) {
        context_.log.Event("tcp: connection " + std::to_string(c.id) + " does not read, closed");
        c.closing = true;
        return;
    }
    const bool delayed = currentFault_ && currentFault_->kind == FaultKind::Delay;
    if (delayed || !c.later.empty()) {
        int64_t due = SteadyMs() + (delayed ? (currentFault_->value >= 0 ? currentFault_->value : 1000) : 0);
        if (!c.later.empty()) due = std::max(due, c.later.back().first);
        c.laterBytes += frame.size();
        c.later.emplace_back(due, std::move(frame));
        return;
    }
    c.out += frame;
}

void TcpGameServer::LeaveRoom(Conn& c) {
    if (c.room.empty()) return;
    auto room = rooms_.find(c.room);
    if (room != rooms_.end()) {
        room->second.erase(c.fd);
        const std::string notice = "leave|" + std::to_string(c.id);
        auto saved = std::exchange(currentFault_, std::nullopt);
        for (int fd : room->second)
            if (auto it = conns_.find(fd); it != conns_.end()) Queue(*it->second, kProtoRoomEvent, notice);
        currentFault_ = saved;
        if (room->second.empty()) rooms_.erase(room);
    }
    c.room.clear();
}

void TcpGameServer::OnFrame(Conn& c, uint16_t proto, std::string_view payload, int64_t nowMs) {
    c.lastFrameMs = nowMs;
    currentFault_ = context_.faults.Pick("tcp", "/" + std::to_string(proto));
    if (currentFault_) {
        if (currentFault_->kind == FaultKind::Stall)
            c.stallUntilMs = nowMs + (currentFault_->value >= 0 ? currentFault_->value : 30000);
        if (currentFault_->kind == FaultKind::Drop)
            c.dropAt =
                c.written + static_cast<int64_t>(c.out.size()) + std::max<int64_t>(0, currentFault_->value);
    }
    if (proto != kProtoHeartbeat || currentFault_) {
        RequestEntry entry;
        entry.server = "tcp";
        entry.method = "FRAME";
        entry.route = "/" + std::to_string(proto);
        entry.bytes = static_cast<int64_t>(payload.size());
        entry.params = {{"connection", std::to_string(c.id)}};
        if (currentFault_) entry.fault = currentFault_->Describe();
        context_.log.Record(std::move(entry));
    }

    switch (proto) {
        case kProtoHeartbeat:
            Queue(c, kProtoHeartbeat, std::to_string(UnixMs()));
            break;
        case kProtoEcho:
            Queue(c, kProtoEcho, payload);
            break;
        case kProtoRoomJoin: {
            if (payload.empty() || payload.size() > kMaxRoomName ||
                payload.find('|') != std::string_view::npos) {
                Queue(c, kProtoError, "room names are 1-64 bytes without |");
                break;
            }
            LeaveRoom(c);
            c.room = std::string(payload);
            auto& members = rooms_[c.room];
            const std::string notice = "join|" + std::to_string(c.id);
            auto saved = std::exchange(currentFault_, std::nullopt);
            for (int fd : members)
                if (auto it = conns_.find(fd); it != conns_.end())
                    Queue(*it->second, kProtoRoomEvent, notice);
            currentFault_ = saved;
            members.insert(c.fd);
            Queue(c, kProtoRoomJoin,
                  c.room + "|" + std::to_string(members.size()) + "|" + std::to_string(c.id));
            break;
        }
        case kProtoRoomLeave: {
            const std::string room = c.room;
            LeaveRoom(c);
            Queue(c, kProtoRoomLeave, room);
            break;
        }
        case kProtoRoomSay: {
            auto room = rooms_.find(c.room);
            if (c.room.empty() || room == rooms_.end()) {
                Queue(c, kProtoError, "not in a room");
                break;
            }
            const std::string message = std::to_string(c.id) + "|" + std::string(payload);
            if (message.size() + net::FRAME_HEADER_SIZE > options_.maxFrame) {
                Queue(c, kProtoError, "message too long");
                break;
            }
            for (int fd : room->second) {
                auto it = conns_.find(fd);
                if (it == conns_.end()) continue;
                auto saved = currentFault_;
                if (fd != c.fd) currentFault_.reset();  // a fault shapes the sender's own replies only
                Queue(*it->second, kProtoRoomMessage, message);
                currentFault_ = saved;
            }
            break;
        }
        default:
            Queue(c, kProtoError, "unknown protocol " + std::to_string(proto));
    }
    currentFault_.reset();
}

void TcpGameServer::Close(int fd, const char* why) {
    auto it = conns_.find(fd);
    if (it == conns_.end()) return;
    LeaveRoom(*it->second);
    ::close(fd);
    conns_.erase(it);
    connections_.store(conns_.size());
}

}  // namespace cove::devserver

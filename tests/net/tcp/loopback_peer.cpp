#include "tests/net/tcp/loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace cove::test {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A socket bound to 127.0.0.1 on a free port; returns the fd and sets port.
int BindLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

struct LoopbackPeer::Client {
    int fd = -1;
    std::string in;
    std::string out;
    size_t outSent = 0;
    bool endOfStream = false;
    bool closeWhenSent = false;
};

LoopbackPeer::LoopbackPeer(Mode mode) : mode_(mode) {
    listenFd_ = BindLoopback(port_);
    if (mode_ == Mode::Deaf) {
        // A small window (inherited by accepted sockets), so that a client's
        // writes back up soon.
        const int small = 4096;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    ::listen(listenFd_, 128);
    SetNonBlocking(listenFd_);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackPeer::~LoopbackPeer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    for (auto& c : clients_)
        if (c->fd >= 0) ::close(c->fd);
    ::close(listenFd_);
    ::close(wakeFd_);
}

void LoopbackPeer::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void LoopbackPeer::Serve() {
    for (;;) {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        std::vector<Client*> polled;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (auto& c : clients_) {
                if (c->fd < 0) continue;
                const bool pending = c->outSent < c->out.size();
                const bool reading = !c->endOfStream && mode_ != Mode::Deaf;
                fds.push_back(
                    {c->fd, static_cast<short>((reading ? POLLIN : 0) | (pending ? POLLOUT : 0)), 0});
                polled.push_back(c.get());
            }
        }
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
        std::lock_guard lock(mutex_);
        if (fds[0].revents & POLLIN) AcceptAll();
        for (size_t i = 0; i < polled.size(); ++i) Service(*polled[i], fds[i + 2].revents);
        changed_.notify_all();
    }
}

void LoopbackPeer::AcceptAll() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Client>();
        c->fd = fd;
        clients_.push_back(std::move(c));
    }
}

void LoopbackPeer::Service(Client& c, short revents) {
    if (c.fd < 0) return;
    if (mode_ == Mode::Deaf && (revents & (POLLHUP | POLLERR))) {
        c.endOfStream = true;
        ::close(c.fd);
        c.fd = -1;
        return;
    }
    if (mode_ != Mode::Deaf && (revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.in.append(buf, static_cast<size_t>(n));
            if (mode_ == Mode::Echo) c.out.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            c.endOfStream = true;
        }
    }
    if (c.outSent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
        if (n > 0) c.outSent += static_cast<size_t>(n);
    }
    if (c.outSent == c.out.size() && c.outSent > (1u << 20)) {
        c.out.clear();
        c.outSent = 0;
    }
    if (c.closeWhenSent && c.outSent == c.out.size()) {
        ::close(c.fd);
        c.fd = -1;
    }
}

template <typename Pred>
bool LoopbackPeer::WaitFor(std::chrono::milliseconds limit, Pred pred) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, pred);
}

bool LoopbackPeer::WaitForClients(size_t count, std::chrono::milliseconds limit) {
    return WaitFor(limit, [&] { return clients_.size() >= count; });
}

bool LoopbackPeer::WaitForReceived(size_t client, size_t bytes, std::chrono::milliseconds limit) {
    return WaitFor(limit, [&] { return client < clients_.size() && clients_[client]->in.size() >= bytes; });
}

bool LoopbackPeer::WaitForEndOfStream(size_t client, std::chrono::milliseconds limit) {
    return WaitFor(limit, [&] { return client < clients_.size() && clients_[client]->endOfStream; });
}

bool LoopbackPeer::WaitForSent(size_t client, std::chrono::milliseconds limit) {
    return WaitFor(limit, [&] {
        return client < clients_.size() && clients_[client]->outSent == clients_[client]->out.size();
    });
}

void LoopbackPeer::Send(size_t client, std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        if (client < clients_.size()) clients_[client]->out += bytes;
    }
    Wake();
}

void LoopbackPeer::Close(size_t client) {
    {
        std::lock_guard lock(mutex_);
        if (client < clients_.size()) clients_[client]->closeWhenSent = true;
    }
    Wake();
}

void LoopbackPeer::Reset(size_t client) {
    std::lock_guard lock(mutex_);
    if (client >= clients_.size() || clients_[client]->fd < 0) return;
    Client& c = *clients_[client];
    const linger abort{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(c.fd);
    c.fd = -1;
}

size_t LoopbackPeer::ClientCount() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

std::string LoopbackPeer::Received(size_t client) const {
    std::lock_guard lock(mutex_);
    return client < clients_.size() ? clients_[client]->in : std::string();
}

StuckListener::StuckListener() {
    listenFd_ = BindLoopback(port_);
    ::listen(listenFd_, 0);
    // Connect fillers until one goes unanswered: from then on the kernel drops
    // every new connection request.
    for (int i = 0; i < 16 && !full_; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr = Loopback(port_);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(fd);
        pollfd p{fd, POLLOUT, 0};
        full_ = ::poll(&p, 1, 100) == 0;
    }
}

StuckListener::~StuckListener() {
    for (int fd : fillers_) ::close(fd);
    ::close(listenFd_);
}

int UnusedLoopbackPort() {
    // The socket stays bound, never listening, until the process ends:
    // connects to the port are refused, and no server of a test running
    // beside this one can be handed the same port in the meantime.
    int port = 0;
    BindLoopback(port);
    return port;
}

}  // namespace cove::test

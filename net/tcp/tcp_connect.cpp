#include "net/tcp/tcp_connect.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "base/format.h"
#include "net/tcp/detail/tcp_log.h"
#include "net/tcp/network_passive_event.h"
#include "net/tcp/network_queues.h"
#include "net/tcp/tcp_connect_mgr.h"
#include "net/tcp/tcp_frame.h"

namespace cove::net {
namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string ErrorText(int err) {
    return std::generic_category().message(err);
}

// Buffers grown past this by a burst are released once empty again.
constexpr size_t kKeptBufferCapacity = 64 * 1024;
// One read takes at most this much, so a flood cannot queue an unbounded
// batch of events in one cycle.
constexpr size_t kMaxReadBytes = 256 * 1024;

}  // namespace

TCPConnect::TCPConnect(int64_t connID, std::string host, int port, NetworkQueues& queues,
                       TCPConnectMgr& registry)
    : queues_(queues), registry_(registry), m_host(std::move(host)), m_port(port), m_connectID(connID) {}

void TCPConnect::Raise(NetworkEventType type) {
    queues_.AddPassiveEvent(type, m_connectID);
}

TCPConnect::~TCPConnect() {
    CloseSocket();
}

int64_t TCPConnect::ConnectDuration() const {
    const int64_t now = NowMs();
    return m_startConnectTime > 0 && now > m_startConnectTime ? now - m_startConnectTime : 0;
}

bool TCPConnect::FailOpen(const std::string& why) {
    detail::TcpWarning(Format("TCPConnect Open {0}:{1} failed: {2}", m_host, m_port, why));
    resolving_ = false;
    const auto keepAlive = weak_from_this().lock();
    if (registry_.FindTCPConnect(m_connectID).get() == this) registry_.RemoveTCPConnect(m_connectID);
    CloseSocket();
    OnConnectFail();
    return false;
}

bool TCPConnect::Open() {
    const std::string invalid = CheckHostAndPort(m_host, m_port);
    if (!invalid.empty()) return FailOpen(invalid);
    if (!registry_.AddTCPConnect(shared_from_this())) {
        detail::TcpWarning(
            Format("TCPConnect Open {0}:{1} failed: connection id already in use", m_host, m_port));
        OnConnectFail();
        return false;
    }
    SetState(ConnectState::connecting);
    if (std::optional<ResolvedAddress> numeric = ResolveNumericHost(m_host, m_port))
        return ConnectTo(*numeric);
    resolving_ = true;
    registry_.StartLookup(shared_from_this());
    return true;
}

void TCPConnect::OnResolved(const ResolvedAddress& target) {
    if (!resolving_ || State() != ConnectState::connecting) return;
    resolving_ = false;
    if (!target.ok()) {
        FailOpen(target.error);
        return;
    }
    ConnectTo(target);
}

bool TCPConnect::ConnectTo(const ResolvedAddress& target) {
    m_socket = ::socket(target.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0) return FailOpen(ErrorText(errno));
    // The poller writes whole batches itself; Nagle's delay would only add latency.
    const int on = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    detail::TcpLog("****** TCPConnect Open");
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&target.address), target.length) != 0 &&
        errno != EINPROGRESS)
        return FailOpen(ErrorText(errno));
    m_startConnectTime = NowMs();
    return true;
}

void TCPConnect::BeginClose() {
    SetState(ConnectState::waitclose);
    closeStartTime_ = NowMs();
}

int64_t TCPConnect::CloseDuration() const {
    const int64_t now = NowMs();
    return closeStartTime_ > 0 && now > closeStartTime_ ? now - closeStartTime_ : 0;
}

void TCPConnect::AddSendData(int iProtoID, std::string_view data) {
    if (State() != ConnectState::connected) return;
    if (data.size() + FRAME_HEADER_SIZE > FRAME_MAX_SIZE) {
        detail::TcpWarning(Format("TCPConnect AddSendData protoid:{0} length:{1} >= 65536", iProtoID,
                                  data.size() + FRAME_HEADER_SIZE));
        return;
    }
    if (iProtoID < 0 || iProtoID > 0xFFFF) {
        detail::TcpWarning(Format("TCPConnect AddSendData protoid:{0} does not fit 16 bits", iProtoID));
        return;
    }
    const size_t frameSize = data.size() + FRAME_HEADER_SIZE;
    const int64_t limit = queues_.SendBufferLimit();
    if (limit > 0 && static_cast<int64_t>(m_sendbuf.size() + frameSize) > limit) {
        detail::TcpWarning(
            Format("TCPConnect Send connectID:{0} failed: {1} bytes unsent, {2} more exceed the limit of {3}",
                   m_connectID, m_sendbuf.size(), frameSize, limit));
        FailConnection();
        return;
    }
    AppendFrame(m_sendbuf, static_cast<uint16_t>(iProtoID), data);
}

void TCPConnect::Send() {
    const ConnectState state = State();
    if (state == ConnectState::connecting) {
        FinishConnect();
        return;
    }
    if ((state != ConnectState::connected && state != ConnectState::waitclose) || m_socket < 0 ||
        m_sendbuf.size() == 0)
        return;
    const ssize_t n = ::send(m_socket, m_sendbuf.buffer(), m_sendbuf.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        m_sendbuf.erase(0, static_cast<size_t>(n));
        ShrinkIdleBuffers();
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    detail::TcpWarning(Format("TCPConnect Send connectID:{0} failed: {1}", m_connectID, ErrorText(errno)));
    FailConnection();
}

void TCPConnect::Recv() {
    if (State() != ConnectState::connected || m_socket < 0) return;
    int available = 0;
    if (::ioctl(m_socket, FIONREAD, &available) != 0) {
        detail::TcpWarning(
            Format("TCPConnect Recv connectID:{0} failed: {1}", m_connectID, ErrorText(errno)));
        FailConnection();
        return;
    }
    if (available <= 0) {
        Close(false);
        return;
    }
    const size_t wanted = std::min(static_cast<size_t>(available), kMaxReadBytes);
    uint8_t* tail = m_recvbuf.prepare_tail(wanted);
    const ssize_t n = ::recv(m_socket, tail, wanted, MSG_DONTWAIT);
    if (n > 0) {
        m_recvbuf.commit_tail(static_cast<size_t>(n));
        if (!Parse()) {
            FailConnection();
            return;
        }
        ShrinkIdleBuffers();
        return;
    }
    if (n == 0) {
        Close(false);
        return;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    detail::TcpWarning(Format("TCPConnect Recv connectID:{0} failed: {1}", m_connectID, ErrorText(errno)));
    FailConnection();
}

void TCPConnect::OnPollError() {
    ConnectState state = State();
    int err = 0;
    if (state == ConnectState::connected || state == ConnectState::waitclose) {
        // A server's last message often arrives just before its reset; the
        // kernel still holds it.
        err = DrainReadable();
        state = State();
        if (state != ConnectState::connected && state != ConnectState::waitclose) return;
    }
    if (err == 0) err = TakeSocketError();
    if (state == ConnectState::connecting) {
        detail::TcpWarning(Format("TCPConnect Open {0}:{1} failed: {2}", m_host, m_port, ErrorText(err)));
        OnConnectFail();
        Close(true);
        return;
    }
    if (state != ConnectState::connected && state != ConnectState::waitclose) return;
    detail::TcpWarning(Format("TCPConnect connectID:{0} socket error: {1}", m_connectID, ErrorText(err)));
    if (state == ConnectState::waitclose) {
        FailConnection();
        return;
    }
    OnOccurError();
}

bool TCPConnect::Parse() {
    const FrameCutResult cut = CutFrames(m_recvbuf, [&](uint16_t protoId, std::string_view payload) {
        frames_.AddMessage(m_connectID, protoId, payload);
    });
    queues_.AddPassiveEvents(frames_);
    if (cut.malformed) {
        detail::TcpWarning(
            Format("TCPConnect Parse connectID:{0} frame length:{1} < 4", m_connectID, cut.badLength));
        return false;
    }
    return true;
}

void TCPConnect::OnOccurError() {
    SetState(ConnectState::error);
    Raise(NetworkEventType::NetworkEvent_ConnectionError);
}

void TCPConnect::OnConnectOK() {
    SetState(ConnectState::connected);
    Raise(NetworkEventType::NetworkEvent_ConnectOK);
}

void TCPConnect::OnConnectFail() {
    SetState(ConnectState::closed);
    Raise(NetworkEventType::NetworkEvent_ConnectFail);
}

void TCPConnect::OnSocketClosed() {
    SetState(ConnectState::closed);
    Raise(NetworkEventType::NetworkEvent_SocketClosed);
}

void TCPConnect::Close(bool bActive) {
    const auto keepAlive = weak_from_this().lock();
    registry_.RemoveTCPConnect(m_connectID);
    CloseSocket();
    SetState(ConnectState::closed);
    if (!bActive) Raise(NetworkEventType::NetworkEvent_ConnectionLost);
}

void TCPConnect::FailConnection() {
    const bool disconnecting = State() == ConnectState::waitclose;
    OnOccurError();
    if (disconnecting) {
        OnSocketClosed();
        Close(true);
    } else {
        Close(false);
    }
}

void TCPConnect::FinishConnect() {
    const int err = TakeSocketError();
    if (err != 0) {
        detail::TcpWarning(Format("TCPConnect Open {0}:{1} failed: {2}", m_host, m_port, ErrorText(err)));
        OnConnectFail();
        Close(true);
        return;
    }
    OnConnectOK();
}

int TCPConnect::DrainReadable() {
    char piece[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(m_socket, piece, sizeof piece, MSG_DONTWAIT);
        if (n <= 0) {
            const int err = n < 0 ? errno : 0;
            return err == EAGAIN || err == EWOULDBLOCK || err == EINTR ? 0 : err;
        }
        m_recvbuf.push_bytes(std::string_view(piece, static_cast<size_t>(n)));
        if (!Parse()) {
            FailConnection();
            return 0;
        }
    }
}

void TCPConnect::ShrinkIdleBuffers() {
    if (m_sendbuf.size() == 0 && m_sendbuf.capacity() > kKeptBufferCapacity) m_sendbuf = MessageStream();
    if (m_recvbuf.size() == 0 && m_recvbuf.capacity() > kKeptBufferCapacity) m_recvbuf = MessageStream();
}

int TCPConnect::TakeSocketError() const {
    if (m_socket < 0) return EBADF;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

void TCPConnect::CloseSocket() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
}

}  // namespace cove::net

#include "net/tcp/tcp_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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

// The first address of host:port, or an error text.
struct Resolved {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
    std::string error;
};

Resolved Resolve(const std::string& host, int port) {
    Resolved out;
    if (host.empty()) {
        out.error = "no host";
        return out;
    }
    if (port < 1 || port > 65535) {
        out.error = "port out of range";
        return out;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0 || !list) {
        out.error = rc != 0 ? ::gai_strerror(rc) : "no address";
        return out;
    }
    std::memcpy(&out.address, list->ai_addr, list->ai_addrlen);
    out.length = list->ai_addrlen;
    out.family = list->ai_family;
    ::freeaddrinfo(list);
    return out;
}

}  // namespace

TCPConnect::TCPConnect(int64_t connID, std::string host, int port, NetworkQueues& queues, TCPConnectMgr& registry)
    : m_queues(queues), m_registry(registry), m_host(std::move(host)), m_port(port), m_connectID(connID) {}

template <typename Event>
void TCPConnect::Raise() {
    m_queues.AddPassiveEvent(std::make_unique<Event>(m_connectID));
}

TCPConnect::~TCPConnect() {
    CloseSocket();
}

int64_t TCPConnect::ConnectDuration() const {
    const int64_t now = NowMs();
    return m_startConnectTime > 0 && now > m_startConnectTime ? now - m_startConnectTime : 0;
}

bool TCPConnect::Open() {
    const auto fail = [this](const std::string& why) {
        detail::TcpWarning(Format("TCPConnect Open {0}:{1} failed: {2}", m_host, m_port, why));
        CloseSocket();
        OnConnectFail();
        return false;
    };
    const Resolved target = Resolve(m_host, m_port);
    if (!target.error.empty()) return fail(target.error);

    m_socket = ::socket(target.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0) return fail(ErrorText(errno));
    // The poller writes whole batches itself; Nagle's delay would only add latency.
    const int on = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    detail::TcpLog("****** TCPConnect Open");
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&target.address), target.length) != 0 &&
        errno != EINPROGRESS)
        return fail(ErrorText(errno));

    m_startConnectTime = NowMs();
    SetState(ConnectState::connecting);
    if (!m_registry.AddTCPConnect(shared_from_this()))
        return fail("connection id already in use");
    return true;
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
    uint8_t* tail = m_recvbuf.prepare_tail(static_cast<size_t>(available));
    const ssize_t n = ::recv(m_socket, tail, static_cast<size_t>(available), MSG_DONTWAIT);
    if (n > 0) {
        m_recvbuf.commit_tail(static_cast<size_t>(n));
        if (!Parse()) FailConnection();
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
    const int err = TakeSocketError();
    const ConnectState state = State();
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
    std::vector<std::unique_ptr<NetworkPassiveEvent>> frames;
    const FrameCutResult cut = CutFrames(m_recvbuf, [&](uint16_t protoId, std::string_view payload) {
        frames.push_back(
            std::make_unique<NetworkEvent_ReceivedMessage>(m_connectID, protoId, std::string(payload)));
    });
    if (!frames.empty()) m_queues.AddPassiveEvents(std::move(frames));
    if (cut.malformed) {
        detail::TcpWarning(
            Format("TCPConnect Parse connectID:{0} frame length:{1} < 4", m_connectID, cut.badLength));
        return false;
    }
    return true;
}

void TCPConnect::OnOccurError() {
    SetState(ConnectState::error);
    Raise<NetworkEvent_ConnectionError>();
}

void TCPConnect::OnConnectOK() {
    SetState(ConnectState::connected);
    Raise<NetworkEvent_ConnectOK>();
}

void TCPConnect::OnConnectFail() {
    SetState(ConnectState::closed);
    Raise<NetworkEvent_ConnectFail>();
}

void TCPConnect::OnSocketClosed() {
    SetState(ConnectState::closed);
    Raise<NetworkEvent_SocketClosed>();
}

void TCPConnect::Close(bool bActive) {
    const auto keepAlive = weak_from_this().lock();
    m_registry.RemoveTCPConnect(m_connectID);
    CloseSocket();
    SetState(ConnectState::closed);
    if (!bActive) Raise<NetworkEvent_ConnectionLost>();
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

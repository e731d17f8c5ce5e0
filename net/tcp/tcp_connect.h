#pragma once
// One framed TCP connection to a game server. Every operation runs on the
// poller thread; state changes and received frames leave as passive events.
//
// Neither the name lookup nor the connect blocks the poller: a host name is
// looked up on a lookup thread (the connection is registered and
// `connecting`, without socket, meanwhile), and the socket stays
// `connecting` until its first writable poll (ConnectOK) or a reported
// failure (ConnectFail). One slow server or name never stalls the other
// connections, and the connect time-out holds.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/tcp/host_resolver.h"
#include "net/tcp/message_stream.h"
#include "net/tcp/network_queues.h"

namespace cove::net {

class TCPConnectMgr;

class TCPConnect : public std::enable_shared_from_this<TCPConnect> {
public:
    enum class ConnectState : int { closed = 0, connecting = 1, connected = 2, waitclose = 3, error = 4 };

    // Events go to `queues`; Open registers with `registry`, Close leaves it.
    TCPConnect(int64_t connID, std::string host, int port, NetworkQueues& queues, TCPConnectMgr& registry);
    ~TCPConnect();
    TCPConnect(const TCPConnect&) = delete;
    TCPConnect& operator=(const TCPConnect&) = delete;

    int64_t ConnectID() const { return m_connectID; }
    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    // The socket descriptor, or -1.
    int Sock() const { return m_socket; }
    ConnectState State() const { return m_state.load(); }
    void SetState(ConnectState state) { m_state.store(state); }
    // Milliseconds since the connect was started, 0 before.
    int64_t ConnectDuration() const;

    // Registers the connection and starts the connect, or the name lookup
    // that precedes it; false (and ConnectFail) when it cannot start. The
    // object must be owned by a shared_ptr.
    bool Open();
    // The lookup Open started has finished: connect to the address, or fail.
    // Ignored unless the connection still waits for it.
    void OnResolved(const ResolvedAddress& target);
    bool IsResolving() const { return resolving_; }

    // Frames a message; dropped unless connected, dropped with a warning when
    // too long for one frame or when the id does not fit 16 bits. A frame
    // that would take the unsent bytes past the send-buffer limit is not
    // queued at all and fails the connection like a failed write.
    void AddSendData(int iProtoID, std::string_view data);
    bool HasDataToSend() const { return m_sendbuf.size() > 0; }

    // The scripts asked to disconnect: write what is queued, then close.
    void BeginClose();
    // Milliseconds since BeginClose, 0 before.
    int64_t CloseDuration() const;

    // Called by the poller on readiness.
    void Send();
    void Recv();
    // The poll reported an error condition on the socket. What the kernel
    // still holds for reading is read and delivered first.
    void OnPollError();
    // Cuts complete frames out of the receive buffer into events; false at a
    // frame whose length field is below the header size.
    bool Parse();

    void OnOccurError();
    void OnConnectOK();
    void OnConnectFail();
    void OnSocketClosed();
    // Unregisters and closes; when !bActive also raises ConnectionLost.
    void Close(bool bActive);

    MessageStream& SendBuffer() { return m_sendbuf; }
    MessageStream& RecvBuffer() { return m_recvbuf; }

private:
    // A send or receive failure: ConnectionError, then ConnectionLost, or,
    // when the scripts already asked to disconnect, SocketClosed.
    void FailConnection();
    void FinishConnect();
    bool ConnectTo(const ResolvedAddress& target);
    bool FailOpen(const std::string& why);
    // Reads until the socket has nothing more; the error that stopped it, or 0.
    int DrainReadable();
    void ShrinkIdleBuffers();
    int TakeSocketError() const;
    void CloseSocket();

    void Raise(NetworkEventType type);

    NetworkQueues& queues_;
    TCPConnectMgr& registry_;
    std::string m_host;
    int m_port;
    int64_t m_connectID;
    int m_socket = -1;
    std::atomic<ConnectState> m_state{ConnectState::closed};
    int64_t m_startConnectTime = 0;  // steady clock, milliseconds
    int64_t closeStartTime_ = 0;     // steady clock, milliseconds
    bool resolving_ = false;
    MessageStream m_sendbuf;
    MessageStream m_recvbuf;
    // The frames of one read, handed to the result queue in one step; its
    // storage is reused from read to read.
    PassiveBatch frames_;
};

}  // namespace cove::net

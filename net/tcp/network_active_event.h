#pragma once
// Requests from the main thread, carried out on the poller thread.
#include <cstdint>
#include <string>

#include "net/tcp/network_base_event.h"

namespace cove::net {

class TCPConnectMgr;

class NetworkActiveEvent : public NetworkBaseEvent {
public:
    using NetworkBaseEvent::NetworkBaseEvent;
    // Runs on the poller thread, against the poller's connections.
    virtual void HandleEvent(TCPConnectMgr& poller) = 0;
};

// Opens a new connection. The script callback stays with the main thread
// (NetworkEventMgr), so it is not part of the request.
class NetworkEvent_StartConnect : public NetworkActiveEvent {
public:
    NetworkEvent_StartConnect(int64_t connectID, std::string host, int port);
    void HandleEvent(TCPConnectMgr& poller) override;

    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }

private:
    std::string m_host;
    int m_port;
};

// Asks a registered connection to write what it still holds, then close.
class NetworkEvent_Disconnect : public NetworkActiveEvent {
public:
    explicit NetworkEvent_Disconnect(int64_t connectID);
    void HandleEvent(TCPConnectMgr& poller) override;
};

// Frames one message into a registered connection's send buffer.
class NetworkEvent_SendMessage : public NetworkActiveEvent {
public:
    NetworkEvent_SendMessage(int64_t connectID, int protocolID, std::string msg);
    void HandleEvent(TCPConnectMgr& poller) override;

private:
    int m_iProtocolID;
    std::string m_msg;
};

}  // namespace cove::net

#include "net/tcp/network_active_event.h"

#include <memory>

#include "net/tcp/network_passive_event.h"
#include "net/tcp/network_queues.h"
#include "net/tcp/tcp_connect.h"
#include "net/tcp/tcp_connect_mgr.h"

namespace cove::net {

NetworkEvent_StartConnect::NetworkEvent_StartConnect(int64_t connectID, std::string host, int port)
    : NetworkActiveEvent(NetworkEventType::NetworkEvent_StartConnect, connectID),
      m_host(std::move(host)),
      m_port(port) {}

void NetworkEvent_StartConnect::HandleEvent(TCPConnectMgr& poller) {
    auto conn = std::make_shared<TCPConnect>(m_connectID, m_host, m_port, poller.Queues(), poller);
    conn->Open();
}

NetworkEvent_Disconnect::NetworkEvent_Disconnect(int64_t connectID)
    : NetworkActiveEvent(NetworkEventType::NetworkEvent_Disconnect, connectID) {}

void NetworkEvent_Disconnect::HandleEvent(TCPConnectMgr& poller) {
    if (auto conn = poller.FindTCPConnect(m_connectID)) {
        conn->BeginClose();
        return;
    }
    // Already gone (failed, lost or never opened): SocketClosed still ends
    // the id, which lifts its closing mark on the main thread.
    poller.Queues().AddPassiveEvent(NetworkEventType::NetworkEvent_SocketClosed, m_connectID);
}

NetworkEvent_SendMessage::NetworkEvent_SendMessage(int64_t connectID, int protocolID, std::string msg)
    : NetworkActiveEvent(NetworkEventType::NetworkEvent_SendMessage, connectID),
      m_iProtocolID(protocolID),
      m_msg(std::move(msg)) {}

void NetworkEvent_SendMessage::HandleEvent(TCPConnectMgr& poller) {
    if (auto conn = poller.FindTCPConnect(m_connectID)) conn->AddSendData(m_iProtocolID, m_msg);
}

}  // namespace cove::net

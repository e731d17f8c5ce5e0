#pragma once
// The common part of every network event: its type and the connection it
// belongs to. Active events travel from the main thread to the poller thread;
// passive events travel back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace cove::net {

// A connection's script callback: (event type, connection id, protocol id,
// payload as UTF-8 text, or none for events without a payload).
using NetworkCallback =
    std::function<void(int eventType, int64_t connectID, int protoID, std::optional<std::string> text)>;

class NetworkBaseEvent {
public:
    enum class NetworkEventType : int {
        NetworkEvent_None = 0,
        NetworkEvent_StartConnect = 1,
        NetworkEvent_Disconnect = 2,
        NetworkEvent_SendMessage = 3,
        NetworkEvent_ConnectOK = 4,
        NetworkEvent_ConnectFail = 5,
        NetworkEvent_ConnectionLost = 6,
        NetworkEvent_ConnectionError = 7,
        NetworkEvent_ReceivedMessage = 8,
        NetworkEvent_SocketClosed = 9,
    };

    NetworkBaseEvent(NetworkEventType type, int64_t connectID) : m_type(type), m_connectID(connectID) {}
    virtual ~NetworkBaseEvent() = default;
    NetworkBaseEvent(const NetworkBaseEvent&) = delete;
    NetworkBaseEvent& operator=(const NetworkBaseEvent&) = delete;

    NetworkEventType EventType() const { return m_type; }
    int64_t ConnectID() const { return m_connectID; }

protected:
    NetworkEventType m_type = NetworkEventType::NetworkEvent_None;
    int64_t m_connectID = -1;
};

using NetworkEventType = NetworkBaseEvent::NetworkEventType;

}  // namespace cove::net

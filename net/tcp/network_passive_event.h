#pragma once
// Results from the poller thread, delivered to the scripts on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/tcp/network_base_event.h"

namespace cove::net {

class NetworkPassiveEvent : public NetworkBaseEvent {
public:
    using NetworkBaseEvent::NetworkBaseEvent;

    // Runs the callback on the main thread; nothing happens without one.
    virtual void RunLuaCallback() = 0;

    // Attached on the main thread just before delivery, so that script
    // functions are never copied or released on the poller thread.
    void SetLuaCallback(std::shared_ptr<const NetworkCallback> callback) {
        m_luaCallback = std::move(callback);
    }

    // The connection asked for its payloads as raw bytes.
    void SetRawPayload(bool raw) { rawPayload_ = raw; }

protected:
    // The payload bytes reach the callback as UTF-8 text (invalid sequences
    // become U+FFFD), or unchanged for a raw-payload connection; none stays none.
    void DoLuaCallback(int iProtoID, std::optional<std::string_view> msg);

    std::shared_ptr<const NetworkCallback> m_luaCallback;
    bool rawPayload_ = false;
};

// The events without a payload: (type, id, 0, none).
template <NetworkEventType Type>
class NetworkPlainPassiveEvent : public NetworkPassiveEvent {
public:
    explicit NetworkPlainPassiveEvent(int64_t connectID) : NetworkPassiveEvent(Type, connectID) {}
    void RunLuaCallback() override { DoLuaCallback(0, std::nullopt); }
};

using NetworkEvent_ConnectOK = NetworkPlainPassiveEvent<NetworkEventType::NetworkEvent_ConnectOK>;
using NetworkEvent_ConnectFail = NetworkPlainPassiveEvent<NetworkEventType::NetworkEvent_ConnectFail>;
using NetworkEvent_ConnectionLost = NetworkPlainPassiveEvent<NetworkEventType::NetworkEvent_ConnectionLost>;
using NetworkEvent_ConnectionError = NetworkPlainPassiveEvent<NetworkEventType::NetworkEvent_ConnectionError>;
using NetworkEvent_SocketClosed = NetworkPlainPassiveEvent<NetworkEventType::NetworkEvent_SocketClosed>;

// One complete received frame.
class NetworkEvent_ReceivedMessage : public NetworkPassiveEvent {
public:
    // Owns its payload.
    NetworkEvent_ReceivedMessage(int64_t connectID, int protoID, std::string msg);
    // Refers to a payload that outlives the event: the delivery on the main
    // thread reads it straight from the taken batch, without a copy.
    static NetworkEvent_ReceivedMessage Borrowing(int64_t connectID, int protoID, std::string_view msg);
    void RunLuaCallback() override;

    int ProtoID() const { return m_iProtoID; }
    std::string_view Msg() const { return view_; }

private:
    NetworkEvent_ReceivedMessage(int64_t connectID, int protoID, std::string_view msg, bool);

    int m_iProtoID;
    std::string m_msg;
    std::string_view view_;  // m_msg, or the borrowed payload
};

}  // namespace cove::net

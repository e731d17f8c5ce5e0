#include "net/tcp/network_passive_event.h"

#include "base/utf8.h"

namespace cove::net {

void NetworkPassiveEvent::DoLuaCallback(int iProtoID, std::optional<std::string_view> msg) {
    if (!m_luaCallback || !*m_luaCallback) return;
    std::optional<std::string> text;
    if (msg) text = rawPayload_ ? std::string(*msg) : utf8::Sanitize(*msg);
    (*m_luaCallback)(static_cast<int>(m_type), m_connectID, iProtoID, std::move(text));
}

NetworkEvent_ReceivedMessage::NetworkEvent_ReceivedMessage(int64_t connectID, int protoID, std::string msg)
    : NetworkPassiveEvent(NetworkEventType::NetworkEvent_ReceivedMessage, connectID),
      m_iProtoID(protoID),
      m_msg(std::move(msg)),
      view_(m_msg) {}

NetworkEvent_ReceivedMessage::NetworkEvent_ReceivedMessage(int64_t connectID, int protoID,
                                                           std::string_view msg, bool)
    : NetworkPassiveEvent(NetworkEventType::NetworkEvent_ReceivedMessage, connectID),
      m_iProtoID(protoID),
      view_(msg) {}

NetworkEvent_ReceivedMessage NetworkEvent_ReceivedMessage::Borrowing(int64_t connectID, int protoID,
                                                                     std::string_view msg) {
    return NetworkEvent_ReceivedMessage(connectID, protoID, msg, true);
}

void NetworkEvent_ReceivedMessage::RunLuaCallback() {
    DoLuaCallback(m_iProtoID, view_);
}

}  // namespace cove::net

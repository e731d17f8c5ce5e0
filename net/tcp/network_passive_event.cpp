#include "net/tcp/network_passive_event.h"

#include "base/utf8.h"

namespace cove::net {

void NetworkPassiveEvent::DoLuaCallback(int iProtoID, const std::optional<std::string>& msg) {
    if (!m_luaCallback || !*m_luaCallback) return;
    std::optional<std::string> text;
    if (msg) text = rawPayload_ ? *msg : utf8::Sanitize(*msg);
    (*m_luaCallback)(static_cast<int>(m_type), m_connectID, iProtoID, std::move(text));
}

NetworkEvent_ReceivedMessage::NetworkEvent_ReceivedMessage(int64_t connectID, int protoID, std::string msg)
    : NetworkPassiveEvent(NetworkEventType::NetworkEvent_ReceivedMessage, connectID),
      m_iProtoID(protoID),
      m_msg(std::move(msg)) {}

void NetworkEvent_ReceivedMessage::RunLuaCallback() {
    DoLuaCallback(m_iProtoID, m_msg);
}

}  // namespace cove::net

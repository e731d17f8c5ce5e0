// NetworkEventMgr for scripts:
//   local id = NetworkEventMgr.StartConnect(host, port, function(type, id, proto, text) ... end)
//   NetworkEventMgr.SendMessage(id, proto, bytes)    NetworkEventMgr.Disconnect(id)
//   NetworkEventMgr.IsConnected(id)                  NetworkEventMgr.Instance:AssignUniqueConnectID()
//   NetworkEventMgr.Instance.ConnectTimeOut = 3000   NetworkEventMgr.NetworkEventType.NetworkEvent_ConnectOK
//   NetworkEventMgr.SetRawPayload(id, true)          -- payloads as bytes, not UTF-8 text
#include "net/tcp/network_event_mgr.h"
#include "script/bridge/lua_bind.h"

namespace cove {

void RegisterNetTcpBindings(lua_State* L) {
    using net::NetworkEventMgr;
    using net::NetworkEventType;
    lua::Class<NetworkEventMgr>(L, "NetworkEventMgr")
        .Singleton([] { return &NetworkEventMgr::Instance(); })
        .Static("Start", &NetworkEventMgr::Start)
        .Static("Stop", &NetworkEventMgr::Stop)
        .Static("Update", &NetworkEventMgr::Update)
        .Static("StartConnect", &NetworkEventMgr::StartConnect)
        .Static("Disconnect", &NetworkEventMgr::Disconnect)
        .Static("SendMessage", &NetworkEventMgr::SendMessage)
        .Static("IsConnected", &NetworkEventMgr::IsConnected)
        .Static("SetRawPayload", &NetworkEventMgr::SetRawPayload)
        .Static("IsRawPayload", &NetworkEventMgr::IsRawPayload)
        .Method("AssignUniqueConnectID", &NetworkEventMgr::AssignUniqueConnectID)
        .Property("ConnectTimeOut", &NetworkEventMgr::ConnectTimeOut, &NetworkEventMgr::SetConnectTimeOut)
        .Property("DisconnectTimeOut", &NetworkEventMgr::DisconnectTimeOut,
                  &NetworkEventMgr::SetDisconnectTimeOut)
        .Property("SendBufferLimit", &NetworkEventMgr::SendBufferLimit, &NetworkEventMgr::SetSendBufferLimit)
        .Property("PassiveEventBudget", &NetworkEventMgr::PassiveEventBudget,
                  &NetworkEventMgr::SetPassiveEventBudget)
        .Enum<NetworkEventType>(
            "NetworkEventType",
            {{"NetworkEvent_None", NetworkEventType::NetworkEvent_None},
             {"NetworkEvent_StartConnect", NetworkEventType::NetworkEvent_StartConnect},
             {"NetworkEvent_Disconnect", NetworkEventType::NetworkEvent_Disconnect},
             {"NetworkEvent_SendMessage", NetworkEventType::NetworkEvent_SendMessage},
             {"NetworkEvent_ConnectOK", NetworkEventType::NetworkEvent_ConnectOK},
             {"NetworkEvent_ConnectFail", NetworkEventType::NetworkEvent_ConnectFail},
             {"NetworkEvent_ConnectionLost", NetworkEventType::NetworkEvent_ConnectionLost},
             {"NetworkEvent_ConnectionError", NetworkEventType::NetworkEvent_ConnectionError},
             {"NetworkEvent_ReceivedMessage", NetworkEventType::NetworkEvent_ReceivedMessage},
             {"NetworkEvent_SocketClosed", NetworkEventType::NetworkEvent_SocketClosed}});
}

}  // namespace cove

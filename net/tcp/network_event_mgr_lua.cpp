// NetworkEventMgr for scripts:
//   local id = NetworkEventMgr.StartConnect(host, port, function(type, id, proto, text) ... end)
//   NetworkEventMgr.SendMessage(id, proto, bytes)    NetworkEventMgr.Disconnect(id)
//   NetworkEventMgr.IsConnected(id)                  NetworkEventMgr.Instance:AssignUniqueConnectID()
//   NetworkEventMgr.Instance.ConnectTimeOut = 3000   NetworkEventMgr.NetworkEventType.NetworkEvent_ConnectOK
//   NetworkEventMgr.SetRawPayload(id, true)          -- payloads as bytes, not UTF-8 text
// The operations taking arguments work on the class and on the instance alike.
#include "net/tcp/network_event_mgr.h"
#include "bridge/lua_bind.h"

namespace cove {
namespace {

using net::NetworkEventMgr;

// An operation scripts may call on the class or on the instance
// (NetworkEventMgr.IsConnected(id) or NetworkEventMgr.Instance:IsConnected(id)).
template <typename... A, typename F>
void OnClassOrInstance(lua::Class<NetworkEventMgr>& mgr, const char* name, F fn) {
    mgr.Overloads(name, lua::Overload([fn](NetworkEventMgr&, A... a) { return fn(std::move(a)...); }),
                  lua::Overload([fn](A... a) { return fn(std::move(a)...); }));
}

}  // namespace

void RegisterNetTcpBindings(lua_State* L) {
    using net::NetworkCallback;
    using net::NetworkEventType;
    auto mgr = lua::Class<NetworkEventMgr>(L, "NetworkEventMgr");
    OnClassOrInstance<std::string, int, NetworkCallback>(mgr, "StartConnect", &NetworkEventMgr::StartConnect);
    OnClassOrInstance<int64_t>(mgr, "Disconnect", &NetworkEventMgr::Disconnect);
    OnClassOrInstance<int64_t, int, std::string>(mgr, "SendMessage", &NetworkEventMgr::SendMessage);
    OnClassOrInstance<int64_t>(mgr, "IsConnected", &NetworkEventMgr::IsConnected);
    OnClassOrInstance<int64_t, bool>(mgr, "SetRawPayload", &NetworkEventMgr::SetRawPayload);
    OnClassOrInstance<int64_t>(mgr, "IsRawPayload", &NetworkEventMgr::IsRawPayload);
    OnClassOrInstance<>(mgr, "AssignUniqueConnectID",
                        [] { return NetworkEventMgr::Instance().AssignUniqueConnectID(); });
    mgr.Singleton([] { return &NetworkEventMgr::Instance(); })
        .Static("Start", &NetworkEventMgr::Start)
        .Static("Stop", &NetworkEventMgr::Stop)
        .Static("Update", &NetworkEventMgr::Update)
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

#include "net/tcp/network_event_mgr.h"

#include <cstdint>
#include <exception>

#include "base/console.h"
#include "net/tcp/tcp_connect_mgr.h"

namespace cove::net {
namespace {

// The last event of a connection: nothing follows it for that id.
bool IsFinal(NetworkEventType type) {
    return type == NetworkEventType::NetworkEvent_ConnectFail ||
           type == NetworkEventType::NetworkEvent_ConnectionLost ||
           type == NetworkEventType::NetworkEvent_SocketClosed;
}

}  // namespace

NetworkEventMgr& NetworkEventMgr::Instance() {
    // Never destroyed: a poller still running at exit must find it intact.
    static NetworkEventMgr* instance = new NetworkEventMgr();
    return *instance;
}

void NetworkEventMgr::Start() {
    Instance();
    TCPConnectMgr::Instance().Start();
}

void NetworkEventMgr::Stop() {
    TCPConnectMgr::Instance().Stop();
    Instance().Reset();
}

void NetworkEventMgr::Reset() {
    queues_.PopAllActiveEvent();
    queues_.PopAllPassiveEvent();
    m_closingConnection.clear();
    m_connectedConnection.clear();
    callbacks_.clear();
    rawPayload_.clear();
    ++generation_;
}

int64_t NetworkEventMgr::AssignUniqueConnectID() {
    return ++m_globalConnectID;
}

int64_t NetworkEventMgr::StartConnect(const std::string& host, int port, NetworkCallback luaCallback) {
    NetworkEventMgr& mgr = Instance();
    const int64_t id = mgr.AssignUniqueConnectID();
    if (luaCallback) mgr.callbacks_[id] = std::make_shared<const NetworkCallback>(std::move(luaCallback));
    mgr.AddActiveEvent(std::make_unique<NetworkEvent_StartConnect>(id, host, port));
    return id;
}

void NetworkEventMgr::Disconnect(int64_t iConnID) {
    NetworkEventMgr& mgr = Instance();
    mgr.m_closingConnection.insert(iConnID);
    mgr.m_connectedConnection.erase(iConnID);
    mgr.AddActiveEvent(std::make_unique<NetworkEvent_Disconnect>(iConnID));
}

void NetworkEventMgr::SendMessage(int64_t iConnID, int iProtoID, std::string_view msg) {
    // Queued as a record with its bytes, not as an event object: a burst of
    // sends allocates nothing per message.
    Instance().queues_.AddSendMessage(iConnID, iProtoID, msg);
}

bool NetworkEventMgr::IsConnected(int64_t iConnID) {
    return Instance().m_connectedConnection.count(iConnID) > 0;
}

bool NetworkEventMgr::IsClosing(int64_t iConnID) {
    return Instance().m_closingConnection.count(iConnID) > 0;
}

void NetworkEventMgr::SetRawPayload(int64_t iConnID, bool raw) {
    NetworkEventMgr& mgr = Instance();
    if (raw) {
        mgr.rawPayload_.insert(iConnID);
    } else {
        mgr.rawPayload_.erase(iConnID);
    }
}

bool NetworkEventMgr::IsRawPayload(int64_t iConnID) {
    return Instance().rawPayload_.count(iConnID) > 0;
}

void NetworkEventMgr::Update() {
    Instance().RunPassiveEvents();
}

void NetworkEventMgr::RunPassiveEvents() {
    const uint64_t generation = generation_;
    const int64_t budget = queues_.PassiveEventBudget();
    const size_t count = budget > 0 ? static_cast<size_t>(budget) : SIZE_MAX;
    // An Update called from a callback would deliver later results before
    // the rest of this batch; the results wait for this one instead.
    if (delivering_) return;
    delivering_ = true;
    struct EndDelivery {
        bool& flag;
        ~EndDelivery() { flag = false; }
    } endDelivery{delivering_};
    // The spare batch's storage, so that a frame's results allocate nothing.
    PassiveBatch batch;
    batch.Swap(spareBatch_);
    queues_.PopPassiveEvents(count, batch);
    for (const PassiveBatch::Result& result : batch.Results()) {
        if (generation_ != generation) break;
        Dispatch(result, batch.Payload(result));
    }
    batch.Clear();
    spareBatch_.Swap(batch);
}

void NetworkEventMgr::Forget(int64_t id) {
    callbacks_.erase(id);
    rawPayload_.erase(id);
}

void NetworkEventMgr::Dispatch(const PassiveBatch::Result& result, std::string_view payload) {
    const int64_t id = result.connectID;
    const NetworkEventType type = result.type;
    if (type == NetworkEventType::NetworkEvent_SocketClosed) {
        m_closingConnection.erase(id);
    } else if (!m_closingConnection.empty() && m_closingConnection.count(id) > 0) {
        // A SocketClosed follows every Disconnect; the callback waits for it.
        return;
    } else if (type == NetworkEventType::NetworkEvent_ConnectionLost) {
        m_connectedConnection.erase(id);
    } else if (type == NetworkEventType::NetworkEvent_ConnectOK) {
        m_connectedConnection.insert(id);
    }

    auto found = callbacks_.find(id);
    if (found == callbacks_.end()) return;
    std::shared_ptr<const NetworkCallback> callback = found->second;
    const bool raw = !rawPayload_.empty() && rawPayload_.count(id) > 0;
    if (IsFinal(type)) Forget(id);
    if (type == NetworkEventType::NetworkEvent_ReceivedMessage) {
        // The payload is read where it lies in the batch.
        auto ev = NetworkEvent_ReceivedMessage::Borrowing(id, result.protoID, payload);
        Run(ev, std::move(callback), raw);
        return;
    }
    // The events without payload are rare (one or two per connection).
    if (auto ev = PassiveBatch::MakeEvent(type, id, 0, {})) Run(*ev, std::move(callback), raw);
}

void NetworkEventMgr::Run(NetworkPassiveEvent& ev, std::shared_ptr<const NetworkCallback> callback,
                          bool raw) {
    ev.SetLuaCallback(std::move(callback));
    ev.SetRawPayload(raw);
    try {
        ev.RunLuaCallback();
    } catch (const std::exception& e) {
        Console::Error(std::string("NetworkEventMgr callback err : ") + e.what());
    } catch (...) {
        Console::Error("NetworkEventMgr callback err : unknown error");
    }
}

}  // namespace cove::net

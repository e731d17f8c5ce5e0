#pragma once
// The scripts' side of TCP networking. Scripts ask to connect, send and
// disconnect here; the requests reach the poller thread through the active
// queue, and every result comes back through the passive queue, which Update
// runs on the main thread once per frame, just before the script's "Update".
//
// The queues are a NetworkQueues pair, handed to the poller. The id counter, the id sets and the script
// callbacks belong to the main thread: callbacks never run, are never copied and are never released on the
// poller thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/tcp/network_queues.h"

namespace cove::net {

class NetworkEventMgr {
public:
    // Created on first use, lives until the process ends.
    static NetworkEventMgr& Instance();

    // Main thread: start or end the poller thread. Stop returns after the
    // thread has ended; connections are closed without events, requests and
    // results still queued are dropped, and no callback arrives afterwards.
    static void Start();
    static void Stop();

    // The next connection id (ids start at 1 and are never reused).
    int64_t AssignUniqueConnectID();
    // Queues a connect and returns the new connection's id at once; every
    // event of the connection goes to `luaCallback`.
    static int64_t StartConnect(const std::string& host, int port, NetworkCallback luaCallback);
    // Marks the id closing (its events are dropped until SocketClosed) and
    // asks the poller to write what is queued, then close.
    static void Disconnect(int64_t iConnID);
    static void SendMessage(int64_t iConnID, int iProtoID, std::string_view msg);
    // True from the delivery of ConnectOK until loss or Disconnect.
    static bool IsConnected(int64_t iConnID);
    // True from Disconnect until the id's SocketClosed is delivered.
    static bool IsClosing(int64_t iConnID);
    // Payloads of the connection reach its callback as the received bytes,
    // unchanged, instead of as UTF-8 text (the default). For binary
    // protocols; set it before the first message is delivered.
    static void SetRawPayload(int64_t iConnID, bool raw);
    static bool IsRawPayload(int64_t iConnID);
    // Main thread, once per frame: runs the queued results in order, at most
    // PassiveEventBudget of them; the rest wait for the next Update. Called
    // from inside a callback it does nothing, so results keep their order.
    static void Update();

    // The queue pair this manager and its poller share.
    NetworkQueues& Queues() { return queues_; }
    void AddActiveEvent(std::unique_ptr<NetworkActiveEvent> ev) { queues_.AddActiveEvent(std::move(ev)); }
    std::vector<std::unique_ptr<NetworkActiveEvent>> PopAllActiveEvent() {
        return queues_.PopAllActiveEvent();
    }
    void AddPassiveEvent(std::unique_ptr<NetworkPassiveEvent> ev) { queues_.AddPassiveEvent(std::move(ev)); }
    std::vector<std::unique_ptr<NetworkPassiveEvent>> PopAllPassiveEvent() {
        return queues_.PopAllPassiveEvent();
    }
    // Results waiting for the next Update.
    size_t PassiveEventCount() { return queues_.PassiveEventCount(); }

    // Connect time-out in milliseconds (5000 at first); read by the poller.
    int64_t ConnectTimeOut() const { return queues_.ConnectTimeOut(); }
    void SetConnectTimeOut(int64_t milliseconds) { queues_.SetConnectTimeOut(milliseconds); }

    // Drain limit of a requested disconnect in milliseconds (10000 at first).
    int64_t DisconnectTimeOut() const { return queues_.DisconnectTimeOut(); }
    void SetDisconnectTimeOut(int64_t milliseconds) { queues_.SetDisconnectTimeOut(milliseconds); }
    // Unsent bytes allowed per connection (8 MiB at first).
    int64_t SendBufferLimit() const { return queues_.SendBufferLimit(); }
    void SetSendBufferLimit(int64_t bytes) { queues_.SetSendBufferLimit(bytes); }
    // Results handed to the scripts per Update (1000 at first; 0 or less: all).
    int64_t PassiveEventBudget() const { return queues_.PassiveEventBudget(); }
    void SetPassiveEventBudget(int64_t count) { queues_.SetPassiveEventBudget(count); }

    static constexpr int64_t DEF_CONNECT_TIMEOUT_MS = NetworkQueues::DEF_CONNECT_TIMEOUT_MS;
    static constexpr int64_t DEF_DISCONNECT_TIMEOUT_MS = NetworkQueues::DEF_DISCONNECT_TIMEOUT_MS;
    static constexpr int64_t DEF_SEND_BUFFER_LIMIT = NetworkQueues::DEF_SEND_BUFFER_LIMIT;
    static constexpr int64_t DEF_PASSIVE_EVENT_BUDGET = NetworkQueues::DEF_PASSIVE_EVENT_BUDGET;

private:
    NetworkEventMgr() = default;
    void RunPassiveEvents();
    void Dispatch(const PassiveBatch::Result& result, std::string_view payload);
    void Run(NetworkPassiveEvent& ev, std::shared_ptr<const NetworkCallback> callback, bool raw);
    // The connection's last event was handled: drop what the main thread kept for it.
    void Forget(int64_t id);
    void Reset();

    int64_t m_globalConnectID = 0;
    NetworkQueues queues_;

    std::unordered_set<int64_t> m_closingConnection;
    std::unordered_set<int64_t> m_connectedConnection;
    std::unordered_map<int64_t, std::shared_ptr<const NetworkCallback>> callbacks_;
    std::unordered_set<int64_t> rawPayload_;
    // Storage for the results one Update takes, kept between frames.
    PassiveBatch spareBatch_;
    // An Update is handing results to the scripts.
    bool delivering_ = false;
    // Bumped by Stop so that an Update in progress delivers nothing more.
    uint64_t generation_ = 0;
};

}  // namespace cove::net

#include "net/tcp/tcp_connect_mgr.h"

#include <poll.h>

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "base/console.h"
#include "net/tcp/network_event_mgr.h"
#include "net/tcp/network_queues.h"
#include "net/tcp/tcp_connect.h"

namespace cove::net {

TCPConnectMgr& TCPConnectMgr::Instance() {
    // Never destroyed: a poller still running at exit must find it intact.
    static TCPConnectMgr* instance = new TCPConnectMgr(NetworkEventMgr::Instance().Queues());
    return *instance;
}

void TCPConnectMgr::Start() {
    if (m_thread.joinable()) return;
    {
        std::lock_guard lock(m_stopMutex);
        m_stopRequested = false;
    }
    m_thread = std::thread([this] { ThreadWork(); });
}

void TCPConnectMgr::Stop() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_stopMutex);
            m_stopRequested = true;
        }
        m_stopSignal.notify_all();
        m_thread.join();
        m_thread = std::thread();
    }
    DisconnectAllTcpConnect();
}

void TCPConnectMgr::ThreadWork() {
    for (;;) {
        RunCycle();
        std::unique_lock lock(m_stopMutex);
        if (m_stopSignal.wait_for(lock, std::chrono::milliseconds(CYCLE_SLEEP_MS),
                                  [this] { return m_stopRequested; }))
            return;
    }
}

void TCPConnectMgr::RunCycle() {
    // Nothing may end the thread but Stop: a failure costs one cycle.
    try {
        UpdateActiveEvent();
        Poller();
    } catch (const std::exception& e) {
        Console::Error(std::string("TCPConnectMgr poller err : ") + e.what());
    }
}

void TCPConnectMgr::UpdateActiveEvent() {
    for (auto& ev : m_queues.PopAllActiveEvent()) ev->HandleEvent(*this);
}

void TCPConnectMgr::Poller() {
    using State = TCPConnect::ConnectState;
    const int64_t timeout = m_queues.ConnectTimeOut();
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<TCPConnect>> polled;
    std::vector<std::shared_ptr<TCPConnect>> toClose;
    for (auto& [id, conn] : m_connectDict) {
        const State state = conn->State();
        if (state == State::waitclose && !conn->HasDataToSend()) {
            conn->OnSocketClosed();
            toClose.push_back(conn);
        } else if (state == State::connecting && conn->ConnectDuration() > timeout) {
            conn->OnConnectFail();
            toClose.push_back(conn);
        } else if (state != State::error && conn->Sock() >= 0) {
            // A connection in error waits for the scripts' disconnect; polling
            // it would report the same error every cycle.
            fds.push_back(pollfd{conn->Sock(), POLLIN | POLLOUT, 0});
            polled.push_back(conn);
        }
    }
    for (auto& conn : toClose) conn->Close(true);
    if (fds.empty()) return;

    if (::poll(fds.data(), fds.size(), POLL_WAIT_MS) <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLERR | POLLNVAL)) polled[i]->OnPollError();
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP)) polled[i]->Recv();
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & POLLOUT) polled[i]->Send();
}

bool TCPConnectMgr::AddTCPConnect(std::shared_ptr<TCPConnect> conn) {
    if (!conn) return false;
    return m_connectDict.emplace(conn->ConnectID(), std::move(conn)).second;
}

bool TCPConnectMgr::RemoveTCPConnect(int64_t connID) {
    return m_connectDict.erase(connID) > 0;
}

std::shared_ptr<TCPConnect> TCPConnectMgr::FindTCPConnect(int64_t connID) const {
    auto it = m_connectDict.find(connID);
    return it == m_connectDict.end() ? nullptr : it->second;
}

void TCPConnectMgr::DisconnectAllTcpConnect() {
    std::vector<std::shared_ptr<TCPConnect>> snapshot;
    for (auto& [id, conn] : m_connectDict) snapshot.push_back(conn);
    for (auto& conn : snapshot) conn->Close(true);
    m_connectDict.clear();
}

}  // namespace cove::net

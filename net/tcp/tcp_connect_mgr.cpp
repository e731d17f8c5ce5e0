#include "net/tcp/tcp_connect_mgr.h"

#include <poll.h>

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/usable_cores.h"
#include "net/tcp/network_event_mgr.h"
#include "net/tcp/network_queues.h"
#include "net/tcp/tcp_connect.h"

namespace cove::net {
namespace {

// Reading pauses while this many budgets of results wait for the scripts;
// the kernel's buffers and the peer then hold the rest.
constexpr int64_t kBudgetsQueuedBeforePause = 16;

}  // namespace

// Finished lookups, shared with the lookup threads, which may outlive the
// poller (a lookup cannot be cancelled).
struct TCPConnectMgr::Lookups {
    struct Result {
        int64_t id;
        std::weak_ptr<TCPConnect> conn;
        ResolvedAddress address;
    };
    std::mutex lock;
    std::vector<Result> done;
    std::shared_ptr<PollerWakeup> wakeup;

    void Post(Result result) {
        {
            std::lock_guard guard(lock);
            done.push_back(std::move(result));
        }
        wakeup->Wake();
    }
    std::vector<Result> TakeAll() {
        std::vector<Result> out;
        std::lock_guard guard(lock);
        out.swap(done);
        return out;
    }
};

TCPConnectMgr& TCPConnectMgr::Instance() {
    // Never destroyed: a poller still running at exit must find it intact.
    static TCPConnectMgr* instance = new TCPConnectMgr(NetworkEventMgr::Instance().Queues());
    return *instance;
}

TCPConnectMgr::TCPConnectMgr(NetworkQueues& queues) : queues_(queues), resolver_(&ResolveHost) {
    lookups_ = std::make_shared<Lookups>();
    lookups_->wakeup = queues.Wakeup();
}

void TCPConnectMgr::Start() {
    if (m_thread.joinable()) return;
    stopRequested_.store(false);
    m_thread = std::thread([this] { ThreadWork(); });
}

void TCPConnectMgr::Stop() {
    if (m_thread.joinable()) {
        stopRequested_.store(true);
        queues_.Wakeup()->Wake();
        m_thread.join();
        m_thread = std::thread();
    }
    DisconnectAllTcpConnect();
    lookups_->TakeAll();
}

void TCPConnectMgr::SetResolver(HostResolver resolver) {
    std::lock_guard guard(resolverLock_);
    resolver_ = resolver ? std::move(resolver) : HostResolver(&ResolveHost);
}

std::chrono::microseconds TCPConnectMgr::SpinWindow() {
    return UsableCores() >= SPIN_MIN_CORES ? SPIN_WINDOW : std::chrono::microseconds{0};
}

void TCPConnectMgr::ThreadWork() {
    using Clock = std::chrono::steady_clock;
    const auto spinWindow = SpinWindow();
    Clock::time_point lastWork = Clock::now();
    while (!stopRequested_.load()) {
        // Shortly after traffic the next request or reply usually follows
        // within microseconds: the poller keeps looking instead of sleeping,
        // which spares both sides a wake-up. Idle, it blocks.
        spinning_ = Clock::now() - lastWork < spinWindow;
        if (RunCycle()) {
            lastWork = Clock::now();
        } else if (spinning_) {
            std::this_thread::yield();
        } else if (!stopRequested_.load()) {
            SleepUnlessWoken();
        }
    }
    spinning_ = false;
}

bool TCPConnectMgr::RunCycle() {
    // Nothing may end the thread but Stop: a failure costs one cycle.
    try {
        bool busy = UpdateActiveEvent();
        busy = DeliverLookups() || busy;
        return Poller() || busy;
    } catch (const std::exception& e) {
        Console::Error(std::string("TCPConnectMgr poller err : ") + e.what());
        return false;
    }
}

void TCPConnectMgr::SleepUnlessWoken() {
    PollerWakeup& wakeup = *queues_.Wakeup();
    pollfd fd{wakeup.Fd(), POLLIN, 0};
    const bool pending = queues_.BeginPollerWait();
    const int ready = pending ? 0 : ::poll(&fd, fd.fd >= 0 ? 1 : 0, CYCLE_SLEEP_MS);
    queues_.EndPollerWait();
    if (ready > 0) wakeup.Drain();
}

bool TCPConnectMgr::UpdateActiveEvent() {
    queues_.PopAllActiveEvent(requests_);
    // Messages in a row for one connection look it up once. Only an event can
    // register a connection; one that fails on the way is closed and takes no
    // more data, as if it were no longer found.
    std::shared_ptr<TCPConnect> conn;
    for (const ActiveBatch::Request& request : requests_.Requests()) {
        if (request.event) {
            conn.reset();
            request.event->HandleEvent(*this);
            continue;
        }
        if (!conn || conn->ConnectID() != request.connectID) conn = FindTCPConnect(request.connectID);
        // As NetworkEvent_SendMessage does, without an object per message.
        if (conn) conn->AddSendData(request.protoID, requests_.Payload(request));
    }
    conn.reset();
    const bool handled = !requests_.Empty();
    requests_.Clear();
    return handled;
}

bool TCPConnectMgr::DeliverLookups() {
    auto results = lookups_->TakeAll();
    for (auto& result : results) {
        auto conn = result.conn.lock();
        if (conn && FindTCPConnect(result.id) == conn) conn->OnResolved(result.address);
    }
    return !results.empty();
}

void TCPConnectMgr::StartLookup(const std::shared_ptr<TCPConnect>& conn) {
    HostResolver resolver;
    {
        std::lock_guard guard(resolverLock_);
        resolver = resolver_;
    }
    std::thread([lookups = lookups_, resolver = std::move(resolver), id = conn->ConnectID(),
                 weak = std::weak_ptr<TCPConnect>(conn), host = conn->Host(), port = conn->Port()] {
        ResolvedAddress address;
        try {
            address = resolver(host, port);
        } catch (const std::exception& e) {
            address.error = e.what();
        }
        lookups->Post({id, weak, std::move(address)});
    }).detach();
}

bool TCPConnectMgr::ReadingAllowed() {
    const int64_t budget = queues_.PassiveEventBudget();
    if (budget <= 0) return true;
    return static_cast<int64_t>(queues_.PassiveEventCount()) < budget * kBudgetsQueuedBeforePause;
}

bool TCPConnectMgr::Poller() {
    using State = TCPConnect::ConnectState;
    const int64_t timeout = queues_.ConnectTimeOut();
    const int64_t drainLimit = queues_.DisconnectTimeOut();
    const bool reading = ReadingAllowed();
    PollerWakeup& wakeup = *queues_.Wakeup();
    // Reused from pass to pass; emptied again below, so no connection stays
    // alive in them between passes.
    std::vector<pollfd>& fds = pollFds_;
    std::vector<std::shared_ptr<TCPConnect>>& polled = polled_;
    std::vector<std::shared_ptr<TCPConnect>>& toClose = toClose_;
    // The wake-up first, so that a request ends the wait.
    fds.assign(1, pollfd{wakeup.Fd(), POLLIN, 0});
    polled.assign(1, nullptr);
    toClose.clear();
    for (auto& [id, conn] : m_connectDict) {
        const State state = conn->State();
        if (state == State::waitclose && !conn->HasDataToSend()) {
            conn->OnSocketClosed();
            toClose.push_back(conn);
        } else if (state == State::waitclose && drainLimit > 0 && conn->CloseDuration() > drainLimit) {
            Console::Warning("TCPConnect Disconnect connectID:" + std::to_string(id) + " closed with " +
                             std::to_string(conn->SendBuffer().size()) + " bytes unsent after " +
                             std::to_string(drainLimit) + " ms");
            conn->OnSocketClosed();
            toClose.push_back(conn);
        } else if (state == State::connecting && conn->ConnectDuration() > timeout) {
            conn->OnConnectFail();
            toClose.push_back(conn);
        } else if (state != State::error && conn->Sock() >= 0) {
            // A connection in error waits for the scripts' disconnect; polling
            // it would report the same error every cycle.
            // A closing connection only writes: what it would read is dropped.
            const bool writing = state == State::connecting || conn->HasDataToSend();
            const bool wantRead = reading && state != State::waitclose;
            const short events = static_cast<short>((wantRead ? POLLIN : 0) | (writing ? POLLOUT : 0));
            fds.push_back(pollfd{conn->Sock(), events, 0});
            polled.push_back(conn);
        }
    }
    for (auto& conn : toClose) conn->Close(true);
    const bool closed = !toClose.empty();
    toClose.clear();
    if (fds.size() == 1) return closed;

    int ready = 0;
    if (spinning_) {
        ready = ::poll(fds.data(), fds.size(), 0);
    } else {
        const bool pending = queues_.BeginPollerWait();
        ready = ::poll(fds.data(), fds.size(), pending ? 0 : POLL_WAIT_MS);
        queues_.EndPollerWait();
    }
    if (ready > 0) {
        if (fds[0].revents & POLLIN) wakeup.Drain();
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & (POLLERR | POLLNVAL)) polled[i]->OnPollError();
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP)) polled[i]->Recv();
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLOUT) polled[i]->Send();
    }
    polled.clear();
    return ready > 0 || closed;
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

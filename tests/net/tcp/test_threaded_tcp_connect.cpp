// Connections through the whole path (script-side request, poller thread,
// loopback peer, result queue, main-thread Update) against real sockets on
// 127.0.0.1, with bounded waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp/host_resolver.h"
#include "net/tcp/network_event_mgr.h"
#include "net/tcp/tcp_connect_mgr.h"
#include "net/tcp/tcp_frame.h"
#include "tests/net/tcp/loopback_peer.h"
#include "tests/support/test_support.h"

namespace cove::net {
namespace {

using test::LoopbackPeer;
using Clock = std::chrono::steady_clock;

constexpr int kConnectOK = 4, kConnectFail = 5, kConnectionLost = 6, kConnectionError = 7, kReceived = 8,
              kSocketClosed = 9;

struct Seen {
    int type;
    int64_t id;
    int proto;
    std::optional<std::string> text;
};

std::string Frame(uint16_t protoId, const std::string& payload) {
    MessageStream s;
    AppendFrame(s, protoId, payload);
    return s.getBytes();
}

class TcpSession : public ::testing::Test {
protected:
    void SetUp() override { NetworkEventMgr::Start(); }
    void TearDown() override {
        NetworkEventMgr::Stop();
        NetworkEventMgr& mgr = NetworkEventMgr::Instance();
        mgr.SetConnectTimeOut(NetworkEventMgr::DEF_CONNECT_TIMEOUT_MS);
        mgr.SetDisconnectTimeOut(NetworkEventMgr::DEF_DISCONNECT_TIMEOUT_MS);
        mgr.SetSendBufferLimit(NetworkEventMgr::DEF_SEND_BUFFER_LIMIT);
        mgr.SetPassiveEventBudget(NetworkEventMgr::DEF_PASSIVE_EVENT_BUDGET);
        TCPConnectMgr::Instance().SetResolver(nullptr);
    }

    NetworkCallback Recorder() {
        return [this](int type, int64_t id, int proto, std::optional<std::string> text) {
            events_.push_back({type, id, proto, std::move(text)});
        };
    }
    int64_t Connect(int port) { return NetworkEventMgr::StartConnect("127.0.0.1", port, Recorder()); }

    // Runs Update like the frame loop does until `done`, for at most `limit`.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = LoopbackPeer::kWait) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            NetworkEventMgr::Update();
            if (done()) return true;
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool PumpUntilEvent(int64_t id, int type) {
        return PumpUntil([&] {
            for (auto& e : events_)
                if (e.id == id && e.type == type) return true;
            return false;
        });
    }
    bool PumpUntilMessages(int64_t id, size_t count) {
        return PumpUntil([&] { return Messages(id).size() >= count; });
    }
    std::vector<int> Types(int64_t id) const {
        std::vector<int> out;
        for (auto& e : events_)
            if (e.id == id) out.push_back(e.type);
        return out;
    }
    std::vector<std::string> Messages(int64_t id) const {
        std::vector<std::string> out;
        for (auto& e : events_)
            if (e.id == id && e.type == kReceived) out.push_back(e.text.value_or("<none>"));
        return out;
    }
    // Connects to the peer and waits for ConnectOK.
    int64_t Connected(LoopbackPeer& peer, size_t client) {
        const int64_t id = Connect(peer.Port());
        EXPECT_TRUE(PumpUntilEvent(id, kConnectOK));
        EXPECT_TRUE(peer.WaitForClients(client + 1));
        return id;
    }

    test::ConsoleCapture console_;
    std::vector<Seen> events_;
};

TEST_F(TcpSession, EchoesPayloadsOfEveryLengthAndDropsOversizedOnes) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    const int64_t id = Connected(peer, 0);
    const std::vector<std::string> payloads = {"", "abc", std::string(65531, 'm')};
    for (auto& p : payloads) NetworkEventMgr::SendMessage(id, 77, p);
    NetworkEventMgr::SendMessage(id, 78, std::string(65532, 'x'));
    NetworkEventMgr::SendMessage(id, 79, "after");
    ASSERT_TRUE(PumpUntilMessages(id, 4));

    std::vector<std::string> expected = payloads;
    expected.push_back("after");
    EXPECT_EQ(expected, Messages(id));
    for (auto& e : events_) {
        if (e.type != kReceived) continue;
        EXPECT_TRUE(e.proto == 77 || e.proto == 79);
        EXPECT_TRUE(e.text.has_value());
    }
    EXPECT_EQ((std::vector<int>{kConnectOK, kReceived, kReceived, kReceived, kReceived}), Types(id));
    EXPECT_TRUE(console_.Contains("TCPConnect AddSendData protoid:78 length:65536 >= 65536"));
    EXPECT_TRUE(console_.Contains("****** TCPConnect Open"));
}

TEST_F(TcpSession, PayloadsReachScriptsAsUtf8Text) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    const int64_t id = Connected(peer, 0);
    NetworkEventMgr::SendMessage(id, 1, "gr\xC3\xBC\xC3\x9F");
    NetworkEventMgr::SendMessage(id, 2,
                                 std::string("a\xFF"
                                             "b",
                                             3));
    ASSERT_TRUE(PumpUntilMessages(id, 2));
    EXPECT_EQ((std::vector<std::string>{"gr\xC3\xBC\xC3\x9F",
                                        "a\xEF\xBF\xBD"
                                        "b"}),
              Messages(id));
}

TEST_F(TcpSession, IsConnectedFollowsTheDeliveredEvents) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    bool connectedInCallback = false;
    const int64_t id = NetworkEventMgr::StartConnect(
        "127.0.0.1", peer.Port(), [&](int type, int64_t cid, int, std::optional<std::string>) {
            events_.push_back({type, cid, 0, std::nullopt});
            if (type == kConnectOK) connectedInCallback = NetworkEventMgr::IsConnected(cid);
        });
    EXPECT_FALSE(NetworkEventMgr::IsConnected(id));
    ASSERT_TRUE(peer.WaitForClients(1));
    // Accepted by the peer, but not connected for the scripts until Update runs ConnectOK.
    EXPECT_FALSE(NetworkEventMgr::IsConnected(id));
    ASSERT_TRUE(PumpUntilEvent(id, kConnectOK));
    EXPECT_TRUE(connectedInCallback);
    EXPECT_TRUE(NetworkEventMgr::IsConnected(id));

    NetworkEventMgr::Disconnect(id);
    EXPECT_FALSE(NetworkEventMgr::IsConnected(id));
    ASSERT_TRUE(PumpUntilEvent(id, kSocketClosed));
    EXPECT_EQ((std::vector<int>{kConnectOK, kSocketClosed}), Types(id));
    EXPECT_TRUE(peer.WaitForEndOfStream(0));
}

TEST_F(TcpSession, MessagesSentBeforeConnectOKAreDropped) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    // Both requests queued while no poller runs, so they are handled in one batch.
    NetworkEventMgr::Stop();
    const int64_t id = Connect(peer.Port());
    NetworkEventMgr::SendMessage(id, 1, "too early");
    NetworkEventMgr::Start();
    ASSERT_TRUE(PumpUntilEvent(id, kConnectOK));
    NetworkEventMgr::SendMessage(id, 2, "in time");
    ASSERT_TRUE(peer.WaitForReceived(0, Frame(2, "in time").size()));
    EXPECT_EQ(Frame(2, "in time"), peer.Received(0));
}

TEST_F(TcpSession, ConnectionIdsShareOneCounter) {
    NetworkEventMgr& mgr = NetworkEventMgr::Instance();
    const int64_t first = mgr.AssignUniqueConnectID();
    EXPECT_GE(first, 1);
    const int64_t connected = Connect(test::UnusedLoopbackPort());
    EXPECT_EQ(first + 1, connected);
    EXPECT_EQ(first + 2, mgr.AssignUniqueConnectID());
    EXPECT_EQ(first + 3, Connect(test::UnusedLoopbackPort()));
    ASSERT_TRUE(PumpUntilEvent(first + 3, kConnectFail));
}

TEST_F(TcpSession, FramesSplitAndJoinedByTheStreamArriveWhole) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    const int64_t id = Connected(peer, 0);
    const std::string a = Frame(1, "first"), b = Frame(2, "second"), c = Frame(3, "third");

    // One and a half frames, then the rest.
    peer.Send(0, a + b.substr(0, 5));
    ASSERT_TRUE(PumpUntilMessages(id, 1));
    peer.Send(0, b.substr(5));
    ASSERT_TRUE(PumpUntilMessages(id, 2));

    // Three bytes alone make no message; a short pause lets the poller read them first.
    peer.Send(0, c.substr(0, 3));
    ASSERT_TRUE(peer.WaitForSent(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    NetworkEventMgr::Update();
    EXPECT_EQ(2u, Messages(id).size());
    peer.Send(0, c.substr(3));

    // Several frames in one write, delivered in order.
    peer.Send(0, Frame(4, "x") + Frame(5, "") + Frame(6, "z"));
    ASSERT_TRUE(PumpUntilMessages(id, 6));
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third", "x", "", "z"}), Messages(id));
    std::vector<int> protos;
    for (auto& e : events_)
        if (e.type == kReceived) protos.push_back(e.proto);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), protos);
}

TEST_F(TcpSession, APeerThatClosesGivesConnectionLost) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    const int64_t id = Connected(peer, 0);
    peer.Send(0, Frame(9, "bye"));
    peer.Close(0);
    ASSERT_TRUE(PumpUntilEvent(id, kConnectionLost));
    EXPECT_EQ((std::vector<int>{kConnectOK, kReceived, kConnectionLost}), Types(id));
    EXPECT_FALSE(NetworkEventMgr::IsConnected(id));
}

TEST_F(TcpSession, AFrameShorterThanItsHeaderIsAConnectionError) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    const int64_t id = Connected(peer, 0);
    peer.Send(0, Frame(1, "ok") + std::string("\x02\x00\x01\x00", 4));
    ASSERT_TRUE(PumpUntilEvent(id, kConnectionLost));
    EXPECT_EQ((std::vector<int>{kConnectOK, kReceived, kConnectionError, kConnectionLost}), Types(id));
    EXPECT_TRUE(console_.Contains("frame length:2 < 4"));
    EXPECT_TRUE(peer.WaitForEndOfStream(0));
}

TEST_F(TcpSession, AResetIsReportedOnceAndWaitsForTheDisconnect) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    const int64_t id = Connected(peer, 0);
    peer.Reset(0);
    ASSERT_TRUE(PumpUntilEvent(id, kConnectionError));
    // Several poller cycles pass; the error is not reported again.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    NetworkEventMgr::Update();
    NetworkEventMgr::Disconnect(id);
    ASSERT_TRUE(PumpUntilEvent(id, kSocketClosed));
    EXPECT_EQ((std::vector<int>{kConnectOK, kConnectionError, kSocketClosed}), Types(id));
}

TEST_F(TcpSession, DisconnectWritesEverythingQueuedBeforeSocketClosed) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    const int64_t id = Connected(peer, 0);
    std::string expected;
    for (int i = 0; i < 48; ++i) {
        const std::string payload(FRAME_MAX_PAYLOAD, static_cast<char>('a' + i % 26));
        NetworkEventMgr::SendMessage(id, i, payload);
        expected += Frame(static_cast<uint16_t>(i), payload);
    }
    NetworkEventMgr::Disconnect(id);
    ASSERT_TRUE(PumpUntilEvent(id, kSocketClosed));
    ASSERT_TRUE(peer.WaitForEndOfStream(0));
    EXPECT_TRUE(peer.Received(0) == expected)
        << peer.Received(0).size() << " of " << expected.size() << " bytes";
    EXPECT_EQ((std::vector<int>{kConnectOK, kSocketClosed}), Types(id));
}

TEST_F(TcpSession, EventsOfAClosingConnectionAreDropped) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    const int64_t id = Connected(peer, 0);
    peer.Send(0, Frame(1, "late"));
    const auto deadline = Clock::now() + LoopbackPeer::kWait;
    while (NetworkEventMgr::Instance().PassiveEventCount() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(1u, NetworkEventMgr::Instance().PassiveEventCount());
    NetworkEventMgr::Disconnect(id);
    ASSERT_TRUE(PumpUntilEvent(id, kSocketClosed));
    EXPECT_EQ((std::vector<int>{kConnectOK, kSocketClosed}), Types(id));
}

TEST_F(TcpSession, RequestsForUnknownIdsAreIgnored) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    const int64_t id = Connected(peer, 0);
    const int64_t unknown = NetworkEventMgr::Instance().AssignUniqueConnectID();
    NetworkEventMgr::SendMessage(unknown, 1, "nobody");
    NetworkEventMgr::Disconnect(unknown);
    NetworkEventMgr::SendMessage(id, 2, "somebody");
    ASSERT_TRUE(PumpUntilMessages(id, 1));
    EXPECT_EQ(std::vector<std::string>{"somebody"}, Messages(id));
    EXPECT_TRUE(Types(unknown).empty());
    EXPECT_EQ(Frame(2, "somebody"), peer.Received(0));
}

TEST_F(TcpSession, ConnectsThatCannotStartFail) {
    struct Case {
        const char* name;
        std::string host;
        int port;
        std::string line;
    };
    const int unused = test::UnusedLoopbackPort();
    const std::vector<Case> cases = {
        {"refused", "127.0.0.1", unused, "TCPConnect Open 127.0.0.1:" + std::to_string(unused) + " failed: "},
        {"no host", "", 80, "TCPConnect Open :80 failed: no host"},
        {"port zero", "127.0.0.1", 0, "TCPConnect Open 127.0.0.1:0 failed: port out of range"},
        {"port too high", "127.0.0.1", 70000, "TCPConnect Open 127.0.0.1:70000 failed: port out of range"},
    };
    for (const Case& c : cases) {
        console_.Clear();
        const int64_t id = NetworkEventMgr::StartConnect(c.host, c.port, Recorder());
        ASSERT_TRUE(PumpUntilEvent(id, kConnectFail)) << c.name;
        EXPECT_EQ(std::vector<int>{kConnectFail}, Types(id)) << c.name;
        EXPECT_TRUE(console_.Contains(c.line)) << c.name;
        EXPECT_FALSE(NetworkEventMgr::IsConnected(id)) << c.name;
    }
}

TEST_F(TcpSession, AConnectThatIsNeverAnsweredTimesOut) {
    test::StuckListener stuck;
    ASSERT_TRUE(stuck.Full());
    NetworkEventMgr::Instance().SetConnectTimeOut(200);
    const auto started = Clock::now();
    const int64_t id = Connect(stuck.Port());
    ASSERT_TRUE(PumpUntilEvent(id, kConnectFail));
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(200));
    // Closed without ConnectionLost.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    NetworkEventMgr::Update();
    EXPECT_EQ(std::vector<int>{kConnectFail}, Types(id));
}

TEST_F(TcpSession, TheTimeOutEndsWithTheConnect) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    NetworkEventMgr::Instance().SetConnectTimeOut(20);
    const int64_t id = Connected(peer, 0);
    // Longer than the time-out, counted from the connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    NetworkEventMgr::SendMessage(id, 1, "still here");
    ASSERT_TRUE(PumpUntilMessages(id, 1));
    EXPECT_EQ((std::vector<int>{kConnectOK, kReceived}), Types(id));
}

TEST_F(TcpSession, ManyConnectionsAtOnceKeepTheirOwnMessages) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    constexpr size_t kCount = 64;
    std::vector<int64_t> ids;
    for (size_t i = 0; i < kCount; ++i) ids.push_back(Connect(peer.Port()));
    ASSERT_TRUE(PumpUntil([&] {
        for (int64_t id : ids)
            if (!NetworkEventMgr::IsConnected(id)) return false;
        return true;
    }));
    for (int64_t id : ids) NetworkEventMgr::SendMessage(id, 3, "from " + std::to_string(id));
    ASSERT_TRUE(PumpUntil([&] {
        for (int64_t id : ids)
            if (Messages(id).empty()) return false;
        return true;
    }));
    for (int64_t id : ids) EXPECT_EQ(std::vector<std::string>{"from " + std::to_string(id)}, Messages(id));
}

TEST_F(TcpSession, StopClosesSilentlyAndAStartAfterItWorks) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    std::vector<int64_t> ids;
    for (size_t i = 0; i < 3; ++i) ids.push_back(Connected(peer, i));
    peer.Send(0, Frame(1, "queued"));
    const auto deadline = Clock::now() + LoopbackPeer::kWait;
    while (NetworkEventMgr::Instance().PassiveEventCount() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const size_t before = events_.size();
    NetworkEventMgr::Stop();
    EXPECT_FALSE(TCPConnectMgr::Instance().IsRunning());
    EXPECT_EQ(0u, TCPConnectMgr::Instance().ConnectionCount());
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(peer.WaitForEndOfStream(i));
    NetworkEventMgr::Update();
    EXPECT_EQ(before, events_.size());
    for (int64_t id : ids) EXPECT_FALSE(NetworkEventMgr::IsConnected(id));

    NetworkEventMgr::Start();
    const int64_t again = Connected(peer, 3);
    EXPECT_GT(again, ids.back());
    NetworkEventMgr::SendMessage(again, 5, "again");
    ASSERT_TRUE(peer.WaitForReceived(3, Frame(5, "again").size()));
}

TEST_F(TcpSession, StopInsideACallbackEndsTheDelivery) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    int calls = 0;
    const int64_t id = NetworkEventMgr::StartConnect("127.0.0.1", peer.Port(),
                                                     [&](int type, int64_t, int, std::optional<std::string>) {
                                                         ++calls;
                                                         if (type == kReceived) NetworkEventMgr::Stop();
                                                     });
    ASSERT_TRUE(PumpUntil([&] { return NetworkEventMgr::IsConnected(id); }));
    ASSERT_TRUE(peer.WaitForClients(1));
    peer.Send(0, Frame(1, "one") + Frame(2, "two"));
    ASSERT_TRUE(PumpUntil([&] { return calls >= 2; }));
    NetworkEventMgr::Update();
    EXPECT_EQ(2, calls);
}

TEST_F(TcpSession, AnUpdateCalledFromACallbackKeepsTheOrder) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    NetworkEventMgr::Instance().SetPassiveEventBudget(2);
    std::vector<int> protos;
    const int64_t id = NetworkEventMgr::StartConnect(
        "127.0.0.1", peer.Port(), [&](int type, int64_t, int proto, std::optional<std::string>) {
            if (type != kReceived) return;
            protos.push_back(proto);
            // A script pumping the network itself.
            if (proto == 1) NetworkEventMgr::Update();
        });
    ASSERT_TRUE(PumpUntil([&] { return NetworkEventMgr::IsConnected(id); }));
    ASSERT_TRUE(peer.WaitForClients(1));
    peer.Send(0, Frame(1, "a") + Frame(2, "b") + Frame(3, "c"));
    const auto deadline = Clock::now() + LoopbackPeer::kWait;
    while (NetworkEventMgr::Instance().PassiveEventCount() < 3 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(3u, NetworkEventMgr::Instance().PassiveEventCount());
    // The first Update takes 1 and 2; the one inside the callback of 1 must
    // not deliver 3 before 2.
    ASSERT_TRUE(PumpUntil([&] { return protos.size() >= 3; }));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), protos);
}

// A resolver for names of the test's own: "slow.test" waits until the test
// lets it go, "nowhere.test" fails, every other name is loopback.
class FakeResolver {
public:
    HostResolver Resolver() {
        return [this](const std::string& host, int port) {
            if (host == "nowhere.test") {
                ResolvedAddress failed;
                failed.error = "no such name";
                return failed;
            }
            if (host == "slow.test") {
                std::unique_lock lock(mutex_);
                entered_ = true;
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
            }
            return *ResolveNumericHost("127.0.0.1", port);
        };
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, LoopbackPeer::kWait, [&] { return entered_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    ~FakeResolver() { Release(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

TEST_F(TcpSession, ASlowNameLookupDoesNotHoldUpOtherConnections) {
    FakeResolver names;
    TCPConnectMgr::Instance().SetResolver(names.Resolver());
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    const int64_t fast = Connected(peer, 0);
    const int64_t slow = NetworkEventMgr::StartConnect("slow.test", peer.Port(), Recorder());
    ASSERT_TRUE(names.WaitEntered());

    // The lookup has not returned, yet the other connection's traffic flows.
    NetworkEventMgr::SendMessage(fast, 1, "while looking up");
    ASSERT_TRUE(PumpUntilMessages(fast, 1));
    EXPECT_TRUE(Types(slow).empty());
    // Sent before ConnectOK: dropped, as for any connect still under way.
    NetworkEventMgr::SendMessage(slow, 2, "too early");

    names.Release();
    ASSERT_TRUE(PumpUntilEvent(slow, kConnectOK));
    NetworkEventMgr::SendMessage(slow, 3, "after the lookup");
    ASSERT_TRUE(PumpUntilMessages(slow, 1));
    EXPECT_EQ((std::vector<int>{kConnectOK, kReceived}), Types(slow));
    EXPECT_EQ(std::vector<std::string>{"after the lookup"}, Messages(slow));
}

TEST_F(TcpSession, LookupsThatFailOrAreAbandonedEndTheirConnection) {
    FakeResolver names;
    TCPConnectMgr::Instance().SetResolver(names.Resolver());
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);

    const int64_t failed = NetworkEventMgr::StartConnect("nowhere.test", peer.Port(), Recorder());
    ASSERT_TRUE(PumpUntilEvent(failed, kConnectFail));
    EXPECT_TRUE(console_.Contains("TCPConnect Open nowhere.test:" + std::to_string(peer.Port()) +
                                  " failed: no such name"));

    // A disconnect during the lookup closes the connection; the lookup's
    // late answer opens nothing.
    const int64_t abandoned = NetworkEventMgr::StartConnect("slow.test", peer.Port(), Recorder());
    ASSERT_TRUE(names.WaitEntered());
    NetworkEventMgr::Disconnect(abandoned);
    ASSERT_TRUE(PumpUntilEvent(abandoned, kSocketClosed));
    names.Release();
    const int64_t after = Connected(peer, 0);
    NetworkEventMgr::SendMessage(after, 1, "x");
    ASSERT_TRUE(PumpUntilMessages(after, 1));
    EXPECT_EQ(1u, peer.ClientCount());
    EXPECT_EQ(std::vector<int>{kConnectFail}, Types(failed));
    EXPECT_EQ(std::vector<int>{kSocketClosed}, Types(abandoned));
}

TEST_F(TcpSession, ADisconnectThatCannotDrainClosesAfterTheDrainLimit) {
    LoopbackPeer peer(LoopbackPeer::Mode::Deaf);
    NetworkEventMgr& mgr = NetworkEventMgr::Instance();
    EXPECT_EQ(10000, mgr.DisconnectTimeOut());
    mgr.SetDisconnectTimeOut(200);
    mgr.SetSendBufferLimit(64 << 20);
    const int64_t id = Connected(peer, 0);
    // Far more than the kernel's buffers hold while nobody reads.
    for (int i = 0; i < 512; ++i) NetworkEventMgr::SendMessage(id, 1, std::string(FRAME_MAX_PAYLOAD, 'q'));
    NetworkEventMgr::Disconnect(id);
    ASSERT_TRUE(PumpUntilEvent(id, kSocketClosed));
    EXPECT_EQ((std::vector<int>{kConnectOK, kSocketClosed}), Types(id));
    EXPECT_TRUE(console_.Contains("bytes unsent after 200 ms"));
}

TEST_F(TcpSession, SendsBeyondTheSendLimitFailTheConnectionLikeAFailedWrite) {
    LoopbackPeer peer(LoopbackPeer::Mode::Deaf);
    NetworkEventMgr::Instance().SetSendBufferLimit(1 << 20);
    const int64_t id = Connected(peer, 0);
    for (int i = 0; i < 512; ++i) NetworkEventMgr::SendMessage(id, 1, std::string(FRAME_MAX_PAYLOAD, 'q'));
    ASSERT_TRUE(PumpUntilEvent(id, kConnectionLost));
    EXPECT_EQ((std::vector<int>{kConnectOK, kConnectionError, kConnectionLost}), Types(id));
    EXPECT_TRUE(console_.Contains("exceed the limit of 1048576"));
    EXPECT_FALSE(NetworkEventMgr::IsConnected(id));
}

TEST_F(TcpSession, ADisconnectAfterTheSendLimitWasCrossedEndsWithSocketClosed) {
    // Disconnect asked before, and after, the failure reached the script.
    for (bool afterTheLoss : {false, true}) {
        LoopbackPeer peer(LoopbackPeer::Mode::Deaf);
        NetworkEventMgr::Instance().SetSendBufferLimit(1 << 20);
        events_.clear();
        const int64_t id = Connected(peer, 0);
        for (int i = 0; i < 64; ++i) NetworkEventMgr::SendMessage(id, 1, std::string(FRAME_MAX_PAYLOAD, 'q'));
        if (afterTheLoss) {
            ASSERT_TRUE(PumpUntilEvent(id, kConnectionLost));
        }
        NetworkEventMgr::Disconnect(id);
        EXPECT_TRUE(NetworkEventMgr::IsClosing(id));
        ASSERT_TRUE(PumpUntil([&] { return !NetworkEventMgr::IsClosing(id); }))
            << "after the loss " << afterTheLoss;
        const std::vector<int> expected =
            afterTheLoss ? std::vector<int>{kConnectOK, kConnectionError, kConnectionLost}
                         : std::vector<int>{kConnectOK, kSocketClosed};
        EXPECT_EQ(expected, Types(id)) << "after the loss " << afterTheLoss;
        EXPECT_FALSE(NetworkEventMgr::IsConnected(id));
    }
}

TEST_F(TcpSession, EachUpdateHandsOverAtMostTheBudgetInOrderAndLosesNothing) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    NetworkEventMgr& mgr = NetworkEventMgr::Instance();
    EXPECT_EQ(1000, mgr.PassiveEventBudget());
    mgr.SetPassiveEventBudget(100);
    const int64_t id = Connected(peer, 0);
    constexpr int kFrames = 20000;
    std::string flood;
    for (int i = 0; i < kFrames; ++i) flood += Frame(static_cast<uint16_t>(i), "");
    peer.Send(0, flood);
    const auto deadline = Clock::now() + LoopbackPeer::kWait;
    while (mgr.PassiveEventCount() < 300 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(mgr.PassiveEventCount(), 300u);

    size_t largest = 0;
    ASSERT_TRUE(PumpUntil([&] {
        const size_t before = events_.size();
        NetworkEventMgr::Update();
        largest = std::max(largest, events_.size() - before);
        return Messages(id).size() >= static_cast<size_t>(kFrames);
    }));
    EXPECT_EQ(100u, largest);
    std::vector<int> protos;
    for (auto& e : events_)
        if (e.type == kReceived) protos.push_back(e.proto);
    ASSERT_EQ(static_cast<size_t>(kFrames), protos.size());
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(i, protos[static_cast<size_t>(i)]);
}

TEST_F(TcpSession, ARawPayloadConnectionGetsEveryByteValueBack) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    const int64_t raw = Connected(peer, 0);
    const int64_t text = Connected(peer, 1);
    NetworkEventMgr::SetRawPayload(raw, true);
    EXPECT_TRUE(NetworkEventMgr::IsRawPayload(raw));
    EXPECT_FALSE(NetworkEventMgr::IsRawPayload(text));
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    NetworkEventMgr::SendMessage(raw, 1, every);
    NetworkEventMgr::SendMessage(text, 1, every);
    ASSERT_TRUE(PumpUntilMessages(raw, 1));
    ASSERT_TRUE(PumpUntilMessages(text, 1));
    EXPECT_TRUE(Messages(raw)[0] == every);
    EXPECT_NE(every, Messages(text)[0]);  // the default form stays UTF-8 text
    EXPECT_NE(std::string::npos, Messages(text)[0].find("\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace cove::net

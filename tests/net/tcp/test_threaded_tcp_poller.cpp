// The poller stepped by hand (no poller thread): what one cycle does with a
// socket that is readable and in error at once, and with the send buffer.
// The test thread plays the poller thread.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp/network_queues.h"
#include "net/tcp/tcp_connect.h"
#include "net/tcp/tcp_connect_mgr.h"
#include "net/tcp/tcp_frame.h"
#include "tests/net/tcp/loopback_peer.h"
#include "tests/support/test_support.h"

namespace cove::net {
namespace {

using test::LoopbackPeer;
using Clock = std::chrono::steady_clock;
using Type = NetworkEventType;

std::string Frame(uint16_t protoId, const std::string& payload) {
    MessageStream s;
    AppendFrame(s, protoId, payload);
    return s.getBytes();
}

class SteppedPoller : public ::testing::Test {
protected:
    // Steps cycles until `done`, for at most the peer's wait limit.
    template <typename Done>
    bool StepUntil(Done done) {
        const auto deadline = Clock::now() + LoopbackPeer::kWait;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            poller_.UpdateActiveEvent();
            poller_.Poller();
        }
        return true;
    }
    // Takes the results into seen_.
    void Collect() {
        for (auto& ev : queues_.PopAllPassiveEvent()) {
            types_.push_back(ev->EventType());
            if (ev->EventType() == Type::NetworkEvent_ReceivedMessage)
                texts_.emplace_back(static_cast<NetworkEvent_ReceivedMessage&>(*ev).Msg());
        }
    }
    bool Seen(Type type) const {
        for (Type t : types_)
            if (t == type) return true;
        return false;
    }
    std::shared_ptr<TCPConnect> Connected(LoopbackPeer& peer) {
        queues_.AddActiveEvent(std::make_unique<NetworkEvent_StartConnect>(1, "127.0.0.1", peer.Port()));
        EXPECT_TRUE(StepUntil([&] {
            Collect();
            return Seen(Type::NetworkEvent_ConnectOK);
        }));
        EXPECT_TRUE(peer.WaitForClients(1));
        return poller_.FindTCPConnect(1);
    }

    // Bounded wait until the kernel holds `bytes` unread bytes for the socket.
    static bool WaitUnread(const TCPConnect& conn, int bytes) {
        const auto deadline = Clock::now() + LoopbackPeer::kWait;
        for (;;) {
            int unread = 0;
            ::ioctl(conn.Sock(), FIONREAD, &unread);
            if (unread >= bytes) return true;
            if (Clock::now() > deadline) return false;
            pollfd p{conn.Sock(), POLLIN, 0};
            ::poll(&p, 1, 1);
        }
    }
    size_t Count(Type type) const {
        size_t n = 0;
        for (Type t : types_) n += t == type ? 1 : 0;
        return n;
    }

    test::ConsoleCapture console_;
    NetworkQueues queues_;
    TCPConnectMgr poller_{queues_};
    std::vector<Type> types_;
    std::vector<std::string> texts_;
};

TEST_F(SteppedPoller, AFrameThatArrivesWithAResetIsDeliveredBeforeTheError) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    peer.Send(0, Frame(7, "maintenance at noon"));
    ASSERT_TRUE(peer.WaitForSent(0));
    peer.Reset(0);
    // Both the frame and the reset are with the kernel before the next cycle.
    pollfd p{conn->Sock(), POLLIN, 0};
    const auto deadline = Clock::now() + LoopbackPeer::kWait;
    while (!(p.revents & (POLLERR | POLLHUP)) && Clock::now() < deadline) ::poll(&p, 1, 10);
    ASSERT_TRUE(p.revents & POLLERR);

    poller_.Poller();
    Collect();
    EXPECT_EQ((std::vector<Type>{Type::NetworkEvent_ConnectOK, Type::NetworkEvent_ReceivedMessage,
                                 Type::NetworkEvent_ConnectionError}),
              types_);
    EXPECT_EQ(std::vector<std::string>{"maintenance at noon"}, texts_);
    EXPECT_EQ(TCPConnect::ConnectState::error, conn->State());
    EXPECT_TRUE(console_.Contains("socket error: Connection reset by peer"));
}

TEST_F(SteppedPoller, AMessageBeyondTheSendLimitIsNotQueuedAndFailsTheConnection) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    queues_.SetSendBufferLimit(100);
    const std::string payload(40, 'p');
    conn->AddSendData(1, payload);
    conn->AddSendData(2, payload);
    EXPECT_EQ(88u, conn->SendBuffer().size());
    EXPECT_EQ(TCPConnect::ConnectState::connected, conn->State());

    conn->AddSendData(3, payload);
    EXPECT_EQ(88u, conn->SendBuffer().size());  // nothing of the third frame
    Collect();
    EXPECT_EQ((std::vector<Type>{Type::NetworkEvent_ConnectOK, Type::NetworkEvent_ConnectionError,
                                 Type::NetworkEvent_ConnectionLost}),
              types_);
    EXPECT_EQ(nullptr, poller_.FindTCPConnect(1));
    EXPECT_TRUE(console_.Contains(
        "TCPConnect Send connectID:1 failed: 88 bytes unsent, 44 more exceed the limit of 100"));
}

TEST_F(SteppedPoller, ASendBufferGrownByABurstShrinksOnceDrained) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        const std::string payload(60000, static_cast<char>('a' + i));
        conn->AddSendData(i, payload);
        expected += Frame(static_cast<uint16_t>(i), payload);
    }
    ASSERT_GE(conn->SendBuffer().capacity(), expected.size());
    ASSERT_TRUE(StepUntil([&] { return !conn->HasDataToSend(); }));
    EXPECT_EQ(MessageStream::DEFAULT_SIZE, conn->SendBuffer().capacity());
    ASSERT_TRUE(peer.WaitForReceived(0, expected.size()));
    EXPECT_TRUE(peer.Received(0) == expected);
}

TEST_F(SteppedPoller, AReceiveBufferGrownByALargeFrameShrinksOnceCut) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    std::string burst;
    for (int i = 0; i < 8; ++i) burst += Frame(1, std::string(FRAME_MAX_PAYLOAD, 'r'));
    peer.Send(0, burst);
    ASSERT_TRUE(StepUntil([&] {
        Collect();
        return texts_.size() == 8;
    }));
    EXPECT_EQ(0u, conn->RecvBuffer().size());
    EXPECT_EQ(MessageStream::DEFAULT_SIZE, conn->RecvBuffer().capacity());
}

TEST_F(SteppedPoller, SendsQueuedTogetherLeaveInOrderInOneWrite) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        const std::string payload(static_cast<size_t>(i % 50), static_cast<char>('a' + i % 26));
        queues_.AddSendMessage(1, i, payload);
        expected += Frame(static_cast<uint16_t>(i), payload);
    }
    poller_.UpdateActiveEvent();
    EXPECT_TRUE(conn->SendBuffer().getBytes() == expected);
    // One pass, one write: the whole batch fits the socket's buffer.
    poller_.Poller();
    EXPECT_FALSE(conn->HasDataToSend());
    ASSERT_TRUE(peer.WaitForReceived(0, expected.size()));
    EXPECT_TRUE(peer.Received(0) == expected);
}

TEST_F(SteppedPoller, APartialWriteKeepsExactlyTheUnsentTailQueued) {
    LoopbackPeer peer(LoopbackPeer::Mode::Deaf);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    queues_.SetSendBufferLimit(64 << 20);
    std::string expected;
    for (int i = 0; i < 64; ++i) {
        const std::string payload(FRAME_MAX_PAYLOAD, static_cast<char>('a' + i % 26));
        queues_.AddSendMessage(1, i, payload);
        expected += Frame(static_cast<uint16_t>(i), payload);
    }
    poller_.UpdateActiveEvent();
    // The peer never reads: the kernel takes a part, the rest waits in order.
    for (int pass = 0; pass < 3; ++pass) {
        poller_.Poller();
        const size_t left = conn->SendBuffer().size();
        ASSERT_GT(left, 0u);
        ASSERT_LT(left, expected.size()) << "pass " << pass;
        EXPECT_TRUE(conn->SendBuffer().getBytes() == expected.substr(expected.size() - left))
            << "pass " << pass;
    }
    EXPECT_EQ(TCPConnect::ConnectState::connected, conn->State());
}

TEST_F(SteppedPoller, FramesSplitAnywhereAcrossReadsArriveWhole) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    const std::string a = Frame(1, "first"), b = Frame(2, "second");
    const std::string stream = a + b;
    std::vector<std::string> expected;
    // Cut inside the first header, at its end, inside its payload, at the
    // frame boundary, inside the second header and one byte before the end.
    for (size_t cut :
         {size_t{1}, size_t{3}, size_t{4}, size_t{6}, a.size(), a.size() + 2, stream.size() - 1}) {
        for (const std::string& piece : {stream.substr(0, cut), stream.substr(cut)}) {
            peer.Send(0, piece);
            ASSERT_TRUE(WaitUnread(*conn, static_cast<int>(piece.size()))) << "cut " << cut;
            poller_.Poller();
        }
        expected.insert(expected.end(), {"first", "second"});
        Collect();
        EXPECT_EQ(expected, texts_) << "cut " << cut;
        EXPECT_EQ(0u, conn->RecvBuffer().size()) << "cut " << cut;
    }
}

TEST_F(SteppedPoller, ManyFramesFromOneReadBecomeResultsInOrder) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    constexpr int kFrames = 400;
    std::string burst;
    std::vector<std::string> expected;
    for (int i = 0; i < kFrames; ++i) {
        expected.push_back(std::to_string(i));
        burst += Frame(static_cast<uint16_t>(i), expected.back());
    }
    peer.Send(0, burst);
    ASSERT_TRUE(WaitUnread(*conn, static_cast<int>(burst.size())));
    EXPECT_EQ(0u, queues_.PassiveEventCount());
    poller_.Poller();
    EXPECT_EQ(static_cast<size_t>(kFrames), queues_.PassiveEventCount());
    Collect();
    EXPECT_EQ(expected, texts_);
}

TEST_F(SteppedPoller, ADisconnectInABatchWritesWhatCameBeforeItAndNothingAfter) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        queues_.AddSendMessage(1, i, "before " + std::to_string(i));
        expected += Frame(static_cast<uint16_t>(i), "before " + std::to_string(i));
    }
    queues_.AddActiveEvent(std::make_unique<NetworkEvent_Disconnect>(1));
    queues_.AddSendMessage(1, 99, "after");
    ASSERT_TRUE(StepUntil([&] {
        Collect();
        return Seen(Type::NetworkEvent_SocketClosed);
    }));
    ASSERT_TRUE(peer.WaitForEndOfStream(0));
    EXPECT_TRUE(peer.Received(0) == expected);
    EXPECT_EQ((std::vector<Type>{Type::NetworkEvent_ConnectOK, Type::NetworkEvent_SocketClosed}), types_);
    EXPECT_EQ(nullptr, poller_.FindTCPConnect(1));
}

TEST_F(SteppedPoller, TheSendLimitHoldsInsideOneBatch) {
    LoopbackPeer peer(LoopbackPeer::Mode::Sink);
    auto conn = Connected(peer);
    ASSERT_TRUE(conn);
    queues_.SetSendBufferLimit(200);
    // Frames of 64 bytes: three fit, the fourth crosses the limit, the fifth
    // finds the connection gone.
    for (int i = 0; i < 5; ++i) queues_.AddSendMessage(1, i, std::string(60, 'p'));
    poller_.UpdateActiveEvent();
    Collect();
    EXPECT_EQ((std::vector<Type>{Type::NetworkEvent_ConnectOK, Type::NetworkEvent_ConnectionError,
                                 Type::NetworkEvent_ConnectionLost}),
              types_);
    EXPECT_EQ(1u, Count(Type::NetworkEvent_ConnectionError));
    EXPECT_EQ(nullptr, poller_.FindTCPConnect(1));
    EXPECT_TRUE(console_.Contains("192 bytes unsent, 64 more exceed the limit of 200"));
}

}  // namespace
}  // namespace cove::net

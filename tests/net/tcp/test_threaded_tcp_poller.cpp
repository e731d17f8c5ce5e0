// The poller stepped by hand (no poller thread): what one cycle does with a
// socket that is readable and in error at once, and with the send buffer.
// The test thread plays the poller thread.
#include <gtest/gtest.h>
#include <poll.h>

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

}  // namespace
}  // namespace cove::net

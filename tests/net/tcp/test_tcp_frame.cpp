// Framing on plain byte strings: the frame helpers and a connection's own
// framing and parsing, without sockets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/tcp/network_passive_event.h"
#include "net/tcp/network_queues.h"
#include "net/tcp/tcp_connect.h"
#include "net/tcp/tcp_connect_mgr.h"
#include "net/tcp/tcp_frame.h"
#include "tests/support/test_support.h"

namespace cove::net {
namespace {

std::string Frame(uint16_t protoId, const std::string& payload) {
    MessageStream s;
    EXPECT_TRUE(AppendFrame(s, protoId, payload));
    return s.getBytes();
}

struct Cut {
    uint16_t protoId;
    std::string payload;
    bool operator==(const Cut&) const = default;
};

std::vector<Cut> CutAll(MessageStream& in, FrameCutResult* result = nullptr) {
    std::vector<Cut> out;
    const FrameCutResult r = CutFrames(in, [&](uint16_t p, std::string_view payload) {
        out.push_back({p, std::string(payload)});
    });
    if (result) *result = r;
    EXPECT_EQ(out.size(), r.frames);
    return out;
}

TEST(TcpFrame, HeaderIsLittleEndianLengthThenProtocolId) {
    EXPECT_EQ(std::string("\x07\x00\x07\x00"
                          "abc",
                          7),
              Frame(7, "abc"));
    EXPECT_EQ(std::string("\x04\x00\x34\x12", 4), Frame(0x1234, ""));
}

TEST(TcpFrame, PayloadSizesAtTheLimit) {
    struct Case {
        size_t payload;
        bool framed;
    };
    for (const Case c : {Case{0, true}, {3, true}, {65531, true}, {65532, false}, {70000, false}}) {
        MessageStream s;
        const std::string payload(c.payload, 'x');
        EXPECT_EQ(c.framed, AppendFrame(s, 1, payload)) << c.payload;
        EXPECT_EQ(c.framed ? c.payload + 4 : 0, s.size()) << c.payload;
        if (!c.framed) continue;
        EXPECT_EQ(c.payload + 4, static_cast<size_t>(s.getByte(0) | (s.getByte(1) << 8)));
        const std::vector<Cut> cut = CutAll(s);
        ASSERT_EQ(1u, cut.size());
        EXPECT_EQ(payload, cut[0].payload);
    }
}

TEST(TcpFrame, CutsWhatIsCompleteAndKeepsTheRestAtTheFront) {
    const std::string first = Frame(1, "hello");
    const std::string second = Frame(2, "world!");
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Cut> frames;
        std::string left;
    };
    const std::vector<Case> cases = {
        {"nothing", "", {}, ""},
        {"exactly three bytes", first.substr(0, 3), {}, first.substr(0, 3)},
        {"a header without its payload", first.substr(0, 4), {}, first.substr(0, 4)},
        {"one frame", first, {{1, "hello"}}, ""},
        {"one and a half frames", first + second.substr(0, 5), {{1, "hello"}}, second.substr(0, 5)},
        {"several frames", first + second + first, {{1, "hello"}, {2, "world!"}, {1, "hello"}}, ""},
        {"an empty payload", Frame(9, "") + first, {{9, ""}, {1, "hello"}}, ""},
    };
    for (const Case& c : cases) {
        MessageStream in(c.bytes);
        FrameCutResult result;
        EXPECT_EQ(c.frames, CutAll(in, &result)) << c.name;
        EXPECT_FALSE(result.malformed) << c.name;
        EXPECT_EQ(c.left, in.getBytes()) << c.name;
        EXPECT_EQ(0u, in.pos()) << c.name;
    }
}

TEST(TcpFrame, TheRestOfAHalfFrameCompletesItOnTheNextRead) {
    const std::string second = Frame(2, "world!");
    MessageStream in(Frame(1, "a") + second.substr(0, 6));
    EXPECT_EQ(1u, CutAll(in).size());
    in.push_bytes(second.substr(6));
    EXPECT_EQ((std::vector<Cut>{{2, "world!"}}), CutAll(in));
    EXPECT_EQ(0u, in.size());
}

TEST(TcpFrame, StopsAtALengthBelowTheHeader) {
    MessageStream in(Frame(1, "ok") + std::string("\x02\x00\x05\x00zz", 6));
    FrameCutResult result;
    EXPECT_EQ((std::vector<Cut>{{1, "ok"}}), CutAll(in, &result));
    EXPECT_TRUE(result.malformed);
    EXPECT_EQ(2, result.badLength);
    EXPECT_EQ(std::string("\x02\x00\x05\x00zz", 6), in.getBytes());
    EXPECT_EQ(4u, in.pos());
}

// A connection's framing and parsing, driven without a socket. Events land in
// the suite's own queue pair, whose poller never runs.
class TcpConnectFraming : public ::testing::Test {
protected:
    std::shared_ptr<TCPConnect> Connected() {
        auto conn = std::make_shared<TCPConnect>(42, "127.0.0.1", 1, queues, poller);
        conn->SetState(TCPConnect::ConnectState::connected);
        return conn;
    }

    std::vector<Cut> ReceivedMessages() {
        std::vector<Cut> out;
        for (auto& ev : queues.PopAllPassiveEvent()) {
            EXPECT_EQ(NetworkEventType::NetworkEvent_ReceivedMessage, ev->EventType());
            EXPECT_EQ(42, ev->ConnectID());
            auto* msg = dynamic_cast<NetworkEvent_ReceivedMessage*>(ev.get());
            if (msg) out.push_back({static_cast<uint16_t>(msg->ProtoID()), std::string(msg->Msg())});
        }
        return out;
    }

    NetworkQueues queues;
    TCPConnectMgr poller{queues};
};

TEST_F(TcpConnectFraming, FramesOnlyWhileConnected) {
    auto conn = Connected();
    conn->AddSendData(7, "abc");
    EXPECT_EQ(std::string("\x07\x00\x07\x00"
                          "abc",
                          7),
              conn->SendBuffer().getBytes());
    EXPECT_TRUE(conn->HasDataToSend());

    using State = TCPConnect::ConnectState;
    for (State state : {State::closed, State::connecting, State::waitclose, State::error}) {
        auto other = std::make_shared<TCPConnect>(43, "127.0.0.1", 1, queues, poller);
        other->SetState(state);
        other->AddSendData(7, "abc");
        EXPECT_FALSE(other->HasDataToSend()) << static_cast<int>(state);
    }
}

TEST_F(TcpConnectFraming, DropsWhatDoesNotFitOneFrameWithAWarning) {
    test::ConsoleCapture console;
    auto conn = Connected();
    conn->AddSendData(7, std::string(65531, 'x'));
    EXPECT_EQ(65535u, conn->SendBuffer().size());
    conn->AddSendData(7, std::string(65532, 'x'));
    conn->AddSendData(70000, "abc");
    conn->AddSendData(-1, "abc");
    EXPECT_EQ(65535u, conn->SendBuffer().size());
    EXPECT_EQ((std::vector<std::string>{"TCPConnect AddSendData protoid:7 length:65536 >= 65536",
                                        "TCPConnect AddSendData protoid:70000 does not fit 16 bits",
                                        "TCPConnect AddSendData protoid:-1 does not fit 16 bits"}),
              console.Messages(ConsoleMessageType::Warning));
}

TEST_F(TcpConnectFraming, ParseQueuesOneEventPerFrameInOrder) {
    auto conn = Connected();
    conn->RecvBuffer().push_bytes(Frame(3, "one") + Frame(4, "") + Frame(5, "three").substr(0, 6));
    EXPECT_TRUE(conn->Parse());
    EXPECT_EQ((std::vector<Cut>{{3, "one"}, {4, ""}}), ReceivedMessages());
    EXPECT_EQ(6u, conn->RecvBuffer().size());
    conn->RecvBuffer().push_bytes(Frame(5, "three").substr(6));
    EXPECT_TRUE(conn->Parse());
    EXPECT_EQ((std::vector<Cut>{{5, "three"}}), ReceivedMessages());
}

TEST_F(TcpConnectFraming, ParseReportsAMalformedLength) {
    test::ConsoleCapture console;
    auto conn = Connected();
    conn->RecvBuffer().push_bytes(Frame(3, "one") + std::string("\x03\x00\x01\x00", 4));
    EXPECT_FALSE(conn->Parse());
    EXPECT_EQ((std::vector<Cut>{{3, "one"}}), ReceivedMessages());
    EXPECT_EQ((std::vector<std::string>{"TCPConnect Parse connectID:42 frame length:3 < 4"}),
              console.Messages(ConsoleMessageType::Warning));
}

}  // namespace
}  // namespace cove::net

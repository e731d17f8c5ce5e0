// The dev server against the runtime's own clients: game packets through
// GameHttp and HttpMono (signing, the compressed save upload, the restart
// order), the platform web client on the content server with every fault
// kind, and NetworkEventMgr on the TCP game server (echo, heartbeat, rooms,
// TCP faults), plus raw sockets for the frame and buffer limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/storage_manager.h"
#include "core/thread_worker.h"
#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "net/http/http_queue.h"
#include "net/tcp/network_event_mgr.h"
#include "platform/desktop/desktop_web_client.h"
#include "startup/runtime_wiring.h"
#include "tests/core/test_storage_fixture.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/tools/cove_devserver/devserver_fixture.h"

namespace cove::devserver::test {
namespace {

using Clock = std::chrono::steady_clock;

int64_t TcpPort(const std::string& address) {
    return std::stoll(address.substr(address.rfind(':') + 1));
}

// ---- game packets -------------------------------------------------------

struct Completion {
    int state;
    std::string text;
};

class DevServerGameHttp : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        while (net::HttpQueue::shareSelf().Pop()) {
        }
        auto http = net::GameHttp::Instance();
        http->RequestTimeoutMs = 10000;
        http->AddUrl("3", server->addresses().uc, kUcChannel, kUcSecret, "", 0);
        http->AddUrl("4", server->addresses().gs, "", "", kGsSign, 1001);
        http->SetVersion(kAppVersion);
        http->SetToken("");
        http->SetLang("en");
    }
    void TearDown() override {
        net::GameHttp::Instance()->RequestTimeoutMs = net::GameHttp::kRequestTimeoutMs;
        DevServerTest::TearDown();
    }
    net::HttpMono::PacketCallback Collect() {
        return [this](int state, int64_t, const std::string& text, const std::any&) {
            done.push_back({state, text});
        };
    }
    bool PumpUntil(size_t count) {
        // Every packet completes, at the latest by its 10 s time-out: the
        // bound only has to be past that, whatever the machine's load.
        return cove::test::PumpFrames([] { net::GameHttp::Instance()->onUpdateMainThread(); },
                                      [&] { return done.size() >= count; }, std::chrono::seconds(30));
    }
    std::string Member(size_t i, const char* object, const char* member) {
        rapidjson::Document doc;
        doc.Parse(done.at(i).text.c_str());
        if (!doc.IsObject() || !doc.HasMember(object) || !doc[object].HasMember(member)) return "<missing>";
        const auto& v = doc[object][member];
        return v.IsString() ? v.GetString() : std::to_string(v.GetInt64());
    }

    cove::test::ConsoleCapture console;
    std::vector<Completion> done;
};

TEST_F(DevServerGameHttp, LoginAndConfigRoutesThroughTheRuntimesSigning) {
    net::HttpMono::SendToUC(30001, "/login", {{"uid", "device&id=1"}, {"idLogin", "0"}, {"lang", "zh"}},
                            Collect());
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(done[0].state, 2) << done[0].text;
    EXPECT_EQ(Member(0, "info", "result"), "0");
    EXPECT_EQ(Member(0, "data", "token").size(), 32u);

    net::HttpMono::SendToUC(30002, "/debug/vercheckperfile",
                            {{"version", kAppVersion}, {"sid", "1"}, {"pkg", ""}, {"preCheck", "0"}},
                            Collect());
    ASSERT_TRUE(PumpUntil(2));
    EXPECT_EQ(Member(1, "data", "ver"), "comm|s1");

    auto packet = std::make_shared<net::HttpPacket>();
    packet->Id = 30003;
    packet->Url = "/debug/verupdateperfile";
    packet->ShowLog = 1;
    packet->Params = {{"version", kAppVersion}, {"confver", "comm/item.bytes"}};
    packet->CallBack = [this](net::HTTPRequest& req, net::HTTPResponse& res) {
        done.push_back({static_cast<int>(req.State()), res.GetUTF8()});
    };
    net::GameHttp::Instance()->SendHttpPacket(packet);
    ASSERT_TRUE(PumpUntil(3));
    EXPECT_EQ(done[2].state, 2);
    EXPECT_EQ(done[2].text, "ITEM-BYTES");
}

TEST_F(DevServerGameHttp, AWrongSecretIsRefusedAsAFailedRequest) {
    net::GameHttp::Instance()->AddUrl("3", server->addresses().uc, kUcChannel, "not-the-secret", "", 0);
    net::HttpMono::SendToUC(30001, "/login", {{"uid", "device"}, {"idLogin", "0"}, {"lang", "zh"}},
                            Collect());
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_NE(done[0].state, 2);
    EXPECT_NE(ReadData("server.log").find("uc refused GET /login: bad signature"), std::string::npos);
}

TEST_F(DevServerGameHttp, TheCompressedSaveUploadIsStoredAndARestartIsOrderedOnce) {
    auto [token, user] = DeviceLogin("device-upload");
    net::GameHttp::Instance()->SetToken(token);
    std::string big;
    for (int i = 0; big.size() < (1u << 20); ++i) big += std::to_string(i * 7919 % 10007) + ",";
    auto upload = [&](const std::string& hero) {
        net::HttpMono::SendToGS(40000, "/player/updateplayer",
                                {{"opt", "3"}, {"hero", hero}, {"bag", big}, {"dataId", "hero|bag|"}},
                                Collect());
    };
    upload(R"({\"gold\":5,\"name\":\"it\'s\"})");
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(done[0].state, 2) << done[0].text;
    EXPECT_EQ(Member(0, "info", "result"), "0");
    const int64_t id = std::stoll(user);
    EXPECT_EQ(server->store().LoadSave(id, "hero"), R"({"gold":5,"name":"it's"})");
    EXPECT_EQ(server->store().LoadSave(id, "bag"), big);

    ASSERT_TRUE(server->store().RequestRestart(user));
    upload("{}");
    upload("{}");
    ASSERT_TRUE(PumpUntil(3));
    EXPECT_EQ(Member(1, "info", "result"), "3");
    EXPECT_EQ(Member(2, "info", "result"), "0");
}

TEST_F(DevServerGameHttp, StorageManagersBackgroundBatchIsStoredAndTheRestartOrderReachesTheScripts) {
    cove::test::StorageEnvironment env;
    StorageManager storage;
    ThreadWorker worker{std::chrono::milliseconds(1)};  // ends before the storage it runs jobs for
    std::vector<std::string> chunks;
    storage.SetPath_GameData(env.GameDataPath());
    storage.SetWorker(&worker);
    storage.SetUploader(GameServerUploader());  // the upload a program wires in at start
    storage.SetScriptRunner([&](const std::string& chunk) { chunks.push_back(chunk); });
    storage.InitF();
    worker.Start();
    auto [token, user] = DeviceLogin("device-storage");
    net::GameHttp::Instance()->SetToken(token);
    ASSERT_TRUE(server->store().RequestRestart(user));

    storage.SetStorage({{"hero", "lv \"9\"\tok"}, {"bag", "b1"}}, 1700000000, true);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while ((chunks.empty() || !console.Contains("****** Save Done")) && Clock::now() < deadline) {
        net::GameHttp::Instance()->onUpdateMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(chunks, std::vector<std::string>{"DebugConsole(\"restart\", 0, 0)"});
    const int64_t id = std::stoll(user);
    EXPECT_EQ(server->store().LoadSave(id, "hero"), "lv \"9\"\tok");
    EXPECT_EQ(server->store().LoadSave(id, "bag"), "b1");
}

// ---- the web client on the content server, with faults ----------------------

class DevServerContentFaults : public DevServerTest {
protected:
    std::shared_ptr<WebTransfer> Fetch(const std::string& path, WebRequestOptions options = {}) {
        options.url = server->addresses().content + path;
        std::string error;
        auto transfer = client.Start(std::move(options), nullptr, &error);
        EXPECT_NE(transfer, nullptr) << error;
        if (transfer) {
            EXPECT_TRUE(
                cove::test::PumpFrames([] {}, [&] { return transfer->IsDone(); }, std::chrono::seconds(20)));
        }
        return transfer;
    }
    void Fault(const std::string& spec) {
        std::string error;
        auto rule = ParseFaultRule(spec, &error);
        ASSERT_TRUE(rule) << error;
        server->faults().Add(*rule);
    }
    std::string BigPath() const { return std::string(kResDir) + "/bundles/big.ab"; }

    DesktopWebClient client;
};

TEST_F(DevServerContentFaults, CleanTransfersGetWholeFilesRangesAndHeads) {
    auto whole = Fetch(BigPath() + "?t=654321");
    EXPECT_EQ(whole->Result(), WebResult::Success);
    EXPECT_EQ(whole->Body(), BigBundleBytes());
    WebRequestOptions range;
    range.rangeFrom = 300000;
    auto rest = Fetch(BigPath(), range);
    EXPECT_EQ(rest->Status(), 206);
    EXPECT_EQ(rest->Body(), BigBundleBytes().substr(300000));
    WebRequestOptions head;
    head.method = WebMethod::Head;
    auto h = Fetch("/1.0.0/test_inf.bytes", head);
    EXPECT_EQ(h->Result(), WebResult::Success);
    EXPECT_EQ(h->Header("Content-Length"), "11");
}

TEST_F(DevServerContentFaults, StatusFaultsAreErrorReplies) {
    Fault("content:status=404,count=1");
    Fault("content:status=500,count=1");
    auto first = Fetch("/1.0.0/test_inf.bytes");
    EXPECT_EQ(first->Result(), WebResult::ProtocolError);
    EXPECT_EQ(first->Status(), 404);
    auto second = Fetch("/1.0.0/test_inf.bytes");
    EXPECT_EQ(second->Status(), 500);
    auto third = Fetch("/1.0.0/test_inf.bytes");
    EXPECT_EQ(third->Result(), WebResult::Success);
    EXPECT_EQ(third->Text(), "is_sdk = 1\n");
}

TEST_F(DevServerContentFaults, ADropEndsTheTransferAfterItsBytes) {
    Fault("content:drop=1000,path=/1.0.0/0/");
    auto t = Fetch(BigPath());
    EXPECT_NE(t->Result(), WebResult::Success);
    EXPECT_EQ(t->BytesReceived(), 1000);
    EXPECT_EQ(t->Body(), BigBundleBytes().substr(0, 1000));
    EXPECT_EQ(Fetch("/1.0.0/test_inf.bytes")->Result(), WebResult::Success);  // other paths untouched
}

TEST_F(DevServerContentFaults, ATruncatedBodyIsACompleteShortReply) {
    Fault("content:truncate=100,count=1");
    auto t = Fetch(BigPath());
    EXPECT_EQ(t->Result(), WebResult::Success);
    EXPECT_EQ(t->Header("Content-Length"), "100");
    EXPECT_EQ(t->Body(), BigBundleBytes().substr(0, 100));
}

TEST_F(DevServerContentFaults, ACorruptByteKeepsTheLengthAndChangesOneByte) {
    Fault("content:corrupt=5000,count=1");
    auto t = Fetch(BigPath());
    EXPECT_EQ(t->Result(), WebResult::Success);
    std::string expected = BigBundleBytes();
    expected[5000] ^= static_cast<char>(0xFF);
    EXPECT_EQ(t->Body(), expected);
    Fault("content:corrupt,count=1");
    auto middle = Fetch("/1.0.0/record_list.bytes");
    std::string record = "RECORD-CIPHER-TEXT";
    record[9] ^= static_cast<char>(0xFF);
    EXPECT_EQ(middle->Body(), record);
}

TEST_F(DevServerContentFaults, AStallSendsHalfThenNothingUntilTheClientGivesUp) {
    Fault("content:stall=30000,count=1");
    WebRequestOptions options;
    options.stallTimeoutSeconds = 1;
    auto t = Fetch(BigPath(), options);
    EXPECT_NE(t->Result(), WebResult::Success);
    EXPECT_EQ(t->BytesReceived(), 307200 / 2);
}

TEST_F(DevServerContentFaults, ADelayHoldsTheReplyBack) {
    Fault("content:delay=400,count=1");
    const auto start = Clock::now();
    auto t = Fetch("/1.0.0/test_inf.bytes");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(t->Result(), WebResult::Success);
    EXPECT_EQ(t->Text(), "is_sdk = 1\n");
    const std::string log = ReadData("requests.jsonl");
    EXPECT_NE(log.find("\"fault\":\"content:delay=400,count=1\""), std::string::npos) << log;
}

TEST_F(DevServerContentFaults, ProbabilisticFaultsRepeatWithTheSeed) {
    auto pattern = [&](uint64_t seed) {
        DevServerOptions options;
        options.seed = seed;
        options.faults = {"content:status=500,p=0.5"};
        StartServer(options);
        std::string out;
        for (int i = 0; i < 12; ++i) out += Fetch("/1.0.0/test_inf.bytes")->Status() == 500 ? 'x' : '.';
        return out;
    };
    const std::string a = pattern(11);
    EXPECT_EQ(a, pattern(11));
    EXPECT_NE(a.find('x'), std::string::npos);
    EXPECT_NE(a.find('.'), std::string::npos);
}

// ---- NetworkEventMgr on the TCP game server ------------------------------------

struct NetEvent {
    int type;
    int64_t id;
    int proto;
    std::string text;
};

class DevServerTcp : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        net::NetworkEventMgr::Start();
    }
    void TearDown() override {
        net::NetworkEventMgr::Stop();
        DevServerTest::TearDown();
    }
    int64_t Connect() {
        const auto& tcp = server->addresses().tcp;
        int64_t id = net::NetworkEventMgr::StartConnect(
            tcp.substr(0, tcp.rfind(':')), static_cast<int>(TcpPort(tcp)),
            [this](int type, int64_t id, int proto, std::optional<std::string> text) {
                events.push_back({type, id, proto, text.value_or("")});
            });
        EXPECT_TRUE(WaitFor(id, 4, -1));
        return id;
    }
    // Pumps until the connection got an event of this type (and protocol,
    // unless -1) at or after index `from`; a copy, with its index in `at`.
    std::optional<NetEvent> WaitFor(int64_t id, int type, int proto, size_t from = 0, size_t* at = nullptr) {
        std::optional<NetEvent> found;
        cove::test::PumpFrames([] { net::NetworkEventMgr::Update(); },
                               [&] {
                                   for (size_t i = from; i < events.size(); ++i)
                                       if (events[i].id == id && events[i].type == type &&
                                           (proto < 0 || events[i].proto == proto)) {
                                           found = events[i];
                                           if (at) *at = i;
                                           return true;
                                       }
                                   return false;
                               },
                               std::chrono::seconds(10));
        return found;
    }
    void Fault(const std::string& spec) {
        std::string error;
        auto rule = ParseFaultRule(spec, &error);
        ASSERT_TRUE(rule) << error;
        server->faults().Add(*rule);
    }

    cove::test::ConsoleCapture console;
    std::vector<NetEvent> events;
};

TEST_F(DevServerTcp, EchoAndHeartbeat) {
    int64_t id = Connect();
    net::NetworkEventMgr::SendMessage(id, kProtoEcho, "héllo");
    auto echo = WaitFor(id, 8, kProtoEcho);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->text, "héllo");
    net::NetworkEventMgr::SendMessage(id, kProtoHeartbeat, "");
    auto beat = WaitFor(id, 8, kProtoHeartbeat);
    ASSERT_TRUE(beat);
    EXPECT_GT(std::stoll(beat->text), 1700000000000LL);
    net::NetworkEventMgr::SendMessage(id, 999, "?");
    auto error = WaitFor(id, 8, kProtoError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "unknown protocol 999");
}

TEST_F(DevServerTcp, RoomMessagesReachEveryMember) {
    int64_t a = Connect(), b = Connect(), c = Connect();
    net::NetworkEventMgr::SendMessage(a, kProtoRoomJoin, "lobby");
    auto joinedA = WaitFor(a, 8, kProtoRoomJoin);
    ASSERT_TRUE(joinedA);
    const std::string idA = joinedA->text.substr(joinedA->text.rfind('|') + 1);
    EXPECT_EQ(joinedA->text, "lobby|1|" + idA);
    net::NetworkEventMgr::SendMessage(b, kProtoRoomJoin, "lobby");
    auto joinedB = WaitFor(b, 8, kProtoRoomJoin);
    ASSERT_TRUE(joinedB);
    const std::string idB = joinedB->text.substr(joinedB->text.rfind('|') + 1);
    size_t noticeAt = 0;
    auto notice = WaitFor(a, 8, kProtoRoomEvent, 0, &noticeAt);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "join|" + idB);

    net::NetworkEventMgr::SendMessage(a, kProtoRoomSay, "hi all");
    auto atA = WaitFor(a, 8, kProtoRoomMessage);
    auto atB = WaitFor(b, 8, kProtoRoomMessage);
    ASSERT_TRUE(atA && atB);
    EXPECT_EQ(atA->text, idA + "|hi all");
    EXPECT_EQ(atB->text, idA + "|hi all");
    net::NetworkEventMgr::SendMessage(c, kProtoRoomSay, "outsider");
    ASSERT_TRUE(WaitFor(c, 8, kProtoError));

    net::NetworkEventMgr::Disconnect(b);
    auto left = WaitFor(a, 8, kProtoRoomEvent, noticeAt + 1);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->text, "leave|" + idB);
    for (const auto& e : events) EXPECT_FALSE(e.id == c && e.proto == kProtoRoomMessage);
}

TEST_F(DevServerTcp, ADropFaultLosesTheConnection) {
    Fault("tcp:drop=0,path=/2");
    int64_t id = Connect();
    net::NetworkEventMgr::SendMessage(id, kProtoHeartbeat, "");
    ASSERT_TRUE(WaitFor(id, 8, kProtoHeartbeat));
    net::NetworkEventMgr::SendMessage(id, kProtoEcho, "gone");
    EXPECT_TRUE(WaitFor(id, 6, -1));
    for (const auto& e : events) EXPECT_NE(e.proto, kProtoEcho);
}

TEST_F(DevServerTcp, ACorruptFaultFlipsAPayloadByte) {
    Fault("tcp:corrupt=4,path=/2,count=1");
    int64_t id = Connect();
    net::NetworkEventMgr::SendMessage(id, kProtoEcho, "abc");
    auto e = WaitFor(id, 8, kProtoEcho);
    ASSERT_TRUE(e);
    // 'a' ^ 0xFF is not UTF-8: the scripts' text shows the replacement character.
    EXPECT_EQ(e->text,
              "\xEF\xBF\xBD"
              "bc");
}

TEST_F(DevServerTcp, ADelayFaultKeepsTheOrderOfReplies) {
    Fault("tcp:delay=300,path=/2,count=1");
    int64_t id = Connect();
    const auto start = Clock::now();
    net::NetworkEventMgr::SendMessage(id, kProtoEcho, "late");
    net::NetworkEventMgr::SendMessage(id, kProtoHeartbeat, "");
    ASSERT_TRUE(WaitFor(id, 8, kProtoHeartbeat));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    std::vector<int> order;
    for (const auto& e : events)
        if (e.type == 8) order.push_back(e.proto);
    EXPECT_EQ(order, (std::vector<int>{kProtoEcho, kProtoHeartbeat}));
}

TEST_F(DevServerTcp, AStallFaultHoldsTheConnection) {
    Fault("tcp:stall=400,path=/2,count=1");
    int64_t id = Connect();
    const auto start = Clock::now();
    net::NetworkEventMgr::SendMessage(id, kProtoEcho, "held");
    auto e = WaitFor(id, 8, kProtoEcho);
    ASSERT_TRUE(e);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(e->text, "held");
}

// ---- raw sockets: what the runtime's client never sends --------------------------

int RawConnect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server closes the connection (reads reach end of stream).
bool ClosedByPeer(int fd) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return true;
        if (n < 0) return errno == ECONNRESET;
    }
}

TEST_F(DevServerTest, TcpServerClosesMalformedOversizedAndUnreadConnections) {
    DevServerOptions options;
    options.tcp.maxFrame = 1024;
    options.tcp.maxSendBuffer = 64 * 1024;
    StartServer(options);
    const int port = static_cast<int>(TcpPort(server->addresses().tcp));

    int shortLength = RawConnect(port);
    ASSERT_GE(shortLength, 0);
    const unsigned char bad[] = {2, 0, 2, 0};
    ::send(shortLength, bad, sizeof bad, MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByPeer(shortLength));
    ::close(shortLength);

    int oversized = RawConnect(port);
    const unsigned char header[] = {0xD0, 0x07, 2, 0};  // 2000 bytes announced, limit 1024
    ::send(oversized, header, sizeof header, MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByPeer(oversized));
    ::close(oversized);

    int whole = RawConnect(port);
    std::string big(2000, 'y');
    big[0] = static_cast<char>(2000 & 0xFF);
    big[1] = static_cast<char>(2000 >> 8);
    big[2] = 2;
    big[3] = 0;
    ::send(whole, big.data(), big.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByPeer(whole));
    ::close(whole);

    // A client that sends echoes and never reads: the server's buffer for it
    // is bounded, so it gives up on the client instead of growing.
    int flood = RawConnect(port);
    int small = 4096;
    ::setsockopt(flood, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string frame(1000, 'x');
    frame[0] = static_cast<char>(1000 & 0xFF);
    frame[1] = static_cast<char>(1000 >> 8);
    frame[2] = 2;
    frame[3] = 0;
    timeval tv{0, 200000};
    ::setsockopt(flood, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    bool refused = false;
    for (int i = 0; i < 20000 && !refused; ++i)
        refused = ::send(flood, frame.data(), frame.size(), MSG_NOSIGNAL) < 0;
    EXPECT_TRUE(refused || ClosedByPeer(flood));
    ::close(flood);
    EXPECT_NE(ReadData("server.log").find("does not read, closed"), std::string::npos);
}

TEST_F(DevServerTest, RepliesHeldBackByADelayCountAgainstTheBufferBound) {
    DevServerOptions options;
    options.tcp.maxSendBuffer = 16 * 1024;
    options.faults = {"tcp:delay=60000,path=/2"};
    StartServer(options);
    int fd = RawConnect(static_cast<int>(TcpPort(server->addresses().tcp)));
    ASSERT_GE(fd, 0);
    std::string frame(1000, 'z');
    frame[0] = static_cast<char>(1000 & 0xFF);
    frame[1] = static_cast<char>(1000 >> 8);
    frame[2] = 2;
    frame[3] = 0;
    for (int i = 0; i < 40; ++i) ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByPeer(fd));
    ::close(fd);
}

}  // namespace
}  // namespace cove::devserver::test

// Game packets end to end against a loopback server that checks what goes
// out: the signature recomputed here, the encodings, the compressed body,
// the headers; and what comes back: one completion per frame.
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <thread>

#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "net/http/http_queue.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/support/test_support.h"

namespace cove::net {
namespace {

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The signature order for ASCII keys, written independently: letters without
// case, and lowercase first between keys equal apart from case.
bool KeyLess(const std::string& a, const std::string& b) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::string la = lower(a), lb = lower(b);
    if (la != lb) return la < lb;
    return a > b;  // 'a' (0x61) sorts before 'A' (0x41)
}

std::string ExpectedSig(std::vector<std::pair<std::string, std::string>> params, const std::string& key) {
    std::sort(params.begin(), params.end(),
              [](const auto& x, const auto& y) { return KeyLess(x.first, y.first); });
    std::string text;
    for (const auto& [k, v] : params)
        if (k != "sig") text += k + "=" + v;
    return Md5Hex(text + key);
}

std::string BrotliDecode(const std::string& compressed) {
    std::string out(1 << 20, '\0');
    size_t size = out.size();
    if (BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()), &size,
                                reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
        return "<not brotli>";
    out.resize(size);
    return out;
}

// Pairs of a flat JSON object of strings, in order (the POST encoding).
std::vector<std::pair<std::string, std::string>> JsonPairs(const std::string& json) {
    std::vector<std::pair<std::string, std::string>> out;
    std::regex pair(R"re("([^"]*)":("([^"]*)"|\[[^\]]*\]|[^,}]*))re");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), pair); it != std::sregex_iterator(); ++it)
        out.emplace_back((*it)[1], (*it)[3].matched ? (*it)[3].str() : (*it)[2].str());
    return out;
}

struct Completion {
    int state;
    int64_t id;
    std::string text;
    std::any ext1;
    std::thread::id thread;
};

class GameHttpSuite : public ::testing::Test {
protected:
    void SetUp() override {
        while (HttpQueue::shareSelf().Pop()) {
        }
        GameHttp::Instance()->SetVersion("");
        GameHttp::Instance()->SetToken("");
        GameHttp::Instance()->SetLang("");
        GameHttp::Instance()->RequestTimeoutMs = 5000;
    }
    void TearDown() override { GameHttp::Instance()->RequestTimeoutMs = GameHttp::kRequestTimeoutMs; }

    HttpMono::PacketCallback Collect() {
        return [this](int state, int64_t id, const std::string& text, const std::any& ext1) {
            done.push_back({state, id, text, ext1, std::this_thread::get_id()});
        };
    }
    bool PumpUntil(size_t count) {
        return test::PumpFrames([] { GameHttp::Instance()->onUpdateMainThread(); },
                                [&] { return done.size() >= count; });
    }
    // Frames after the expected completions, to show that nothing else arrives.
    void PumpIdle(int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            GameHttp::Instance()->onUpdateMainThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    test::LoopbackHttpServer server;
    test::ConsoleCapture console;
    std::vector<Completion> done;
};

TEST_F(GameHttpSuite, SignedGetCarriesCommonParamsChannelAndSignature) {
    server.Reply("/login", 200, R"({"info":{"result":"0"},"data":{"token":"GAME-TOKEN","userGroup":"g1"}})");
    server.Start();
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    HttpMono::SendToUC(30001, "/login", {{"uid", "LOGIN&TOKEN"}, {"idLogin", "1"}, {"lang", "en"}},
                       Collect());
    ASSERT_TRUE(PumpUntil(1));

    auto seen = server.Requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/login");
    std::vector<std::pair<std::string, std::string>> params(seen.params.begin(), seen.params.end());
    EXPECT_EQ(seen.params.find("uid")->second, "LOGIN&TOKEN");
    EXPECT_EQ(seen.params.find("channel")->second, "CH");
    EXPECT_EQ(seen.params.find("lang")->second, "en");
    EXPECT_EQ(seen.params.find("sig")->second, ExpectedSig(params, "SECRET"));
    EXPECT_TRUE(std::regex_match(
        seen.target,
        std::regex(
            R"(/login\?uid=LOGIN%26TOKEN&idLogin=1&lang=en&timestamp=\d+&channel=CH&sig=[0-9a-f]{32})")))
        << seen.target;
    EXPECT_FALSE(seen.HasHeader("User-Agent") && seen.Header("User-Agent").find('|') != std::string::npos);

    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].state, 2);
    EXPECT_EQ(done[0].id, 30001);
    EXPECT_NE(done[0].text.find("GAME-TOKEN"), std::string::npos);
    EXPECT_FALSE(done[0].ext1.has_value());

    std::regex sendLine(
        R"(\+\+\+\+\+\+\d+ SEND_URL :\t\t/login\n\+\+\+\+\+\+ TRANS:\n\?uid=-masked-&idLogin=1&lang=en&timestamp=\d+&channel=CH&sig=-masked-)");
    std::regex receiveLine(
        R"(======\d+ RECEIVE:\t\t/login\n\{"info":\{"result":"0"\},"data":\{"token":"-masked-","userGroup":"g1"\}\})");
    bool sendLogged = false, receiveLogged = false;
    for (const auto& m : console.Messages()) {
        sendLogged = sendLogged || std::regex_search(m, sendLine);
        receiveLogged = receiveLogged || std::regex_search(m, receiveLine);
        EXPECT_EQ(m.find("LOGIN"), std::string::npos) << m;
        EXPECT_EQ(m.find("GAME-TOKEN"), std::string::npos) << m;
        EXPECT_EQ(m.find("SECRET"), std::string::npos) << m;
    }
    EXPECT_TRUE(sendLogged);
    EXPECT_TRUE(receiveLogged);
}

TEST_F(GameHttpSuite, CompressedPostToTheGameServerIsSignedWithTheSignWord) {
    server.Post("/player/updateplayer", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"info":{"result":"0"}})", "application/json");
    });
    server.Start();
    GameHttp::Instance()->AddUrl("4", server.Base(), "unused", "unused", "signword123", 1001);
    GameHttp::Instance()->SetVersion("1.2.3");
    GameHttp::Instance()->SetToken("tok");
    HttpMono::SendToGS(40000, "/player/updateplayer", {{"opt", "3"}, {"datab", "[1,2]"}, {"dataId", "7"}},
                       Collect(), std::map<std::string, std::string>{{"datab", "[1,2]"}});
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(done[0].state, 2);

    auto seen = server.Requests().at(0);
    ASSERT_GE(seen.body.size(), 5u);
    EXPECT_EQ(seen.body.substr(0, 4), "zip:");
    EXPECT_EQ(seen.body.back(), '\0');
    std::string json = BrotliDecode(seen.body.substr(4, seen.body.size() - 5));
    EXPECT_TRUE(std::regex_match(
        json,
        std::regex(
            R"re(\{"opt":"3","datab":\[1,2\],"dataId":"7","timestamp":"\d+","lang":"","sig":"[0-9a-f]{32}"\})re")))
        << json;
    auto pairs = JsonPairs(json);
    std::string sig, timestamp;
    for (const auto& [k, v] : pairs) {
        if (k == "sig") sig = v;
        if (k == "timestamp") timestamp = v;
    }
    EXPECT_EQ(sig, ExpectedSig(pairs, "signword123"));
    EXPECT_EQ(seen.Header("User-Agent"), "1.2.3|tok|" + timestamp);
    EXPECT_FALSE(seen.HasHeader("Expect"));
}

TEST_F(GameHttpSuite, ATimeOutAbortsFirstAndCallsBackOnceWithTheSecondReport) {
    server.Hold("/slow");
    server.Start();
    GameHttp::Instance()->RequestTimeoutMs = 150;
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    HttpMono::SendToUC(30002, "/slow", {}, Collect());
    ASSERT_TRUE(PumpUntil(1));
    PumpIdle();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].state, 6);
    EXPECT_EQ(done[0].text, "");
    std::vector<std::string> netErr;
    for (const auto& m : console.Messages())
        if (m.find(" Net Err:\t\t/slow\n") != std::string::npos) netErr.push_back(m);
    ASSERT_EQ(netErr.size(), 2u);
    EXPECT_NE(netErr[0].find("\n###### TimeoutCallback ! But Not abort\n1"), std::string::npos) << netErr[0];
    EXPECT_NE(netErr[1].find("\nRequest aborted\n0"), std::string::npos) << netErr[1];
}

TEST_F(GameHttpSuite, FailuresCallBackOnceWithTheStateTheRequestReached) {
    server.Reply("/missing", 404, "gone");
    server.Reply("/created", 201, "made");
    server.Start();
    struct Case {
        std::string base;
        std::string path;
        int state;
        std::string text;
    };
    std::string refused = "http://127.0.0.1:" + std::to_string(test::LoopbackHttpServer::RefusedPort());
    for (const Case& c : {Case{refused, "/x", 1, ""}, Case{server.Base(), "/missing", 1, ""},
                          Case{server.Base(), "/created", 3, "made"}}) {
        done.clear();
        GameHttp::Instance()->AddUrl("3", c.base, "CH", "SECRET", "", 0);
        HttpMono::SendToUC(30003, c.path, {}, Collect());
        ASSERT_TRUE(PumpUntil(1)) << c.path;
        PumpIdle(5);
        ASSERT_EQ(done.size(), 1u) << c.path;
        EXPECT_EQ(done[0].state, c.state) << c.path;
        EXPECT_EQ(done[0].text, c.text) << c.path;
    }
}

TEST_F(GameHttpSuite, PacketsWithoutAnEndpointAreNotSentAndFailWithTheReason) {
    const std::vector<std::pair<int, std::string>> cases = {
        {90001, "9"}, {9999, "0"}, {-1, "0"}, {50000, "5"}};
    for (const auto& [id, entry] : cases) {
        console.Clear();
        done.clear();
        HttpMono::SendToUC(id, "/nowhere", {}, Collect());
        EXPECT_TRUE(console.Contains("###### objUrl -> null")) << id;
        ASSERT_TRUE(PumpUntil(1)) << id;
        PumpIdle(3);
        ASSERT_EQ(done.size(), 1u) << id;
        EXPECT_EQ(done[0].state, 3) << id;
        EXPECT_EQ(done[0].id, id);
        EXPECT_NE(done[0].text.find("the URL table has no entry \"" + entry + "\""), std::string::npos)
            << done[0].text;
        EXPECT_TRUE(console.Contains(" Net Err:\t\t/nowhere\n" + done[0].text)) << id;
    }
    done.clear();
    GameHttp::Instance()->SendHttpPacket(nullptr);
    EXPECT_TRUE(console.Contains("###### sendHttpPacket -> null"));
    PumpIdle(5);
    EXPECT_TRUE(done.empty());
}

TEST_F(GameHttpSuite, ABodyCutAfterA200StatusCallsBackWithErrorAndTheFailureText) {
    server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/json",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0)
                                         return false;  // drop the connection after the first piece
                                     sink.write("{\"saved\":", 9);
                                     return true;
                                 });
    });
    server.Start();
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    HttpMono::SendToUC(30001, "/cut", {}, Collect());
    ASSERT_TRUE(PumpUntil(1));
    PumpIdle(5);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].state, 3);
    EXPECT_FALSE(done[0].text.empty());
    EXPECT_TRUE(console.Contains(" Net Err:\t\t/cut\n" + done[0].text));
}

TEST_F(GameHttpSuite, ALargeReplyIsLoggedCutWithItsLengthAndDeliveredWhole) {
    std::string big = R"({"token":"SECRET-TOKEN","data":")" + std::string(1 << 20, 'd') + "\u00e9" + R"("})";
    server.Reply("/big", 200, big);
    server.Start();
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    HttpMono::SendToUC(30002, "/big", {}, Collect());
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(done[0].state, 2);
    EXPECT_EQ(done[0].text, big);
    std::string line;
    for (const auto& m : console.Messages())
        if (m.find(" RECEIVE:\t\t/big\n") != std::string::npos) line = m;
    ASSERT_FALSE(line.empty());
    EXPECT_LE(line.size(), GameHttp::kLoggedReplyBytes + 200);
    EXPECT_NE(line.find("...[" + std::to_string(big.size()) + " bytes in all]"), std::string::npos);
    EXPECT_EQ(line.find("SECRET-TOKEN"), std::string::npos);
    EXPECT_NE(line.find("\"token\":\"-masked-\""), std::string::npos);
}

TEST_F(GameHttpSuite, SdkRouteHandsBackItsExtraValue) {
    server.Reply("/binding", 200, "{}");
    server.Start();
    GameHttp::Instance()->AddUrl("2", server.Base(), "", "", "k", 1);
    HttpMono::SendToSDK(20004, "/binding", HTTPMethods::Get, {{"a", "1"}}, Collect(), std::string("extra"));
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(done[0].state, 2);
    EXPECT_EQ(std::any_cast<std::string>(done[0].ext1), "extra");
    EXPECT_EQ(server.Requests().at(0).params.count("channel"), 0u);  // POST-signed endpoint
}

TEST_F(GameHttpSuite, ReplyLoggingFollowsShowLog) {
    server.Reply("/r", 200, "body-text");
    server.Start();
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    for (int showLog : {1, 2}) {
        console.Clear();
        auto packet = std::make_shared<HttpPacket>();
        packet->Id = 30003;
        packet->Url = "/r";
        packet->ShowLog = showLog;
        bool called = false;
        packet->CallBack = [&](HTTPRequest&, HTTPResponse& rs) { called = rs.StatusCode() == 200; };
        GameHttp::Instance()->SendHttpPacket(packet);
        ASSERT_TRUE(
            test::PumpFrames([] { GameHttp::Instance()->onUpdateMainThread(); }, [&] { return called; }));
        EXPECT_EQ(console.Contains(" RECEIVE:\t\t/r"), showLog == 1);
        EXPECT_FALSE(console.Contains("body-text"));
    }
}

TEST_F(GameHttpSuite, ARequestWithoutPacketIsFinishedAndLogged) {
    auto request = HTTPRequest::Create("http://127.0.0.1/", HTTPMethods::Get, 0, nullptr);
    HTTPResponse response(200, "x");
    GameHttp::Instance()->OnRequestFinish(*request, response);
    EXPECT_TRUE(console.Contains("###### OnRequestFinish -> packet == null"));
}

TEST_F(GameHttpSuite, TwoCompletionsInOneFrameAreDeliveredInTwoFrames) {
    server.Reply("/a", 200, "A");
    server.Reply("/b", 200, "B");
    server.Start();
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    HttpMono::SendToUC(30001, "/a", {}, Collect());
    HttpMono::SendToUC(30002, "/b", {}, Collect());
    ASSERT_TRUE(test::PumpFrames([] {}, [] { return HttpQueue::shareSelf().Count() >= 2; }));
    GameHttp::Instance()->onUpdateMainThread();
    EXPECT_EQ(done.size(), 1u);
    GameHttp::Instance()->onUpdateMainThread();
    ASSERT_EQ(done.size(), 2u);
    std::set<std::string> texts{done[0].text, done[1].text};
    EXPECT_EQ(texts, (std::set<std::string>{"A", "B"}));
}

TEST_F(GameHttpSuite, SendsFromASecondThreadTakeDistinctIndicesAndCompleteOnTheMainThread) {
    server.Reply("/u", 200, "ok");
    server.Post("/u",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.Start();
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    GameHttp::Instance()->AddUrl("4", server.Base(), "", "", "w", 1001);
    constexpr int kEach = 15;
    int first = GameHttp::Instance()->UIdx();
    std::thread worker([&] {
        for (int i = 0; i < kEach; ++i)
            HttpMono::SendToGS(40000, "/u", {{"n", std::to_string(i)}}, Collect());
    });
    for (int i = 0; i < kEach; ++i) HttpMono::SendToUC(30001, "/u", {{"n", std::to_string(i)}}, Collect());
    worker.join();
    ASSERT_TRUE(PumpUntil(2 * kEach));
    EXPECT_EQ(GameHttp::Instance()->UIdx(), first + 2 * kEach);
    std::set<int> indices;
    std::regex sendLine(R"(\+\+\+\+\+\+(\d+) SEND_URL :)");
    for (const auto& m : console.Messages()) {
        std::smatch match;
        if (std::regex_search(m, match, sendLine)) indices.insert(std::stoi(match[1]));
    }
    EXPECT_EQ(indices.size(), static_cast<size_t>(2 * kEach));
    for (const auto& c : done) {
        EXPECT_EQ(c.state, 2);
        EXPECT_EQ(c.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(server.Requests().size(), static_cast<size_t>(2 * kEach));
}

}  // namespace
}  // namespace cove::net

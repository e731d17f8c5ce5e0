// The platform web client on its own: what goes on the wire, redirects,
// ranges, proxies, local files, aborts and the failure kinds.
#include <gtest/gtest.h>

#include <thread>

#include "platform/desktop/desktop_web_client.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

class WebClientSuite : public ::testing::Test {
protected:
    std::shared_ptr<WebTransfer> Run(WebRequestOptions options) {
        std::string error;
        auto transfer = client.Start(std::move(options), nullptr, &error);
        EXPECT_NE(transfer, nullptr) << error;
        if (transfer) {
            EXPECT_TRUE(test::PumpFrames([] {}, [&] { return transfer->IsDone(); }));
        }
        return transfer;
    }
    WebRequestOptions Options(const std::string& path, WebMethod method = WebMethod::Get) {
        WebRequestOptions options;
        options.url = server.Base() + path;
        options.method = method;
        return options;
    }

    test::LoopbackHttpServer server;
    DesktopWebClient client;
};

TEST_F(WebClientSuite, HeadGetAndPostReportStatusHeadersAndBody) {
    server.Reply("/file", 200, "0123456789");
    server.Post("/file", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "x/y"); });
    server.Start();
    auto head = Run(Options("/file", WebMethod::Head));
    EXPECT_EQ(head->Result(), WebResult::Success);
    EXPECT_EQ(head->Status(), 200);
    EXPECT_EQ(head->Header("content-length"), "10");
    EXPECT_EQ(head->Body(), "");
    auto get = Run(Options("/file"));
    EXPECT_EQ(get->Text(), "0123456789");
    EXPECT_EQ(get->BytesReceived(), 10);
    WebRequestOptions post = Options("/file", WebMethod::Post);
    post.body = "posted";
    EXPECT_EQ(Run(post)->Body(), "posted");
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "HEAD");
    for (const auto& s : seen) {
        EXPECT_EQ(s.Header("Connection"), "close");
        EXPECT_EQ(s.Header("User-Agent"), "Cove");
        EXPECT_FALSE(s.HasHeader("Expect"));
    }
}

TEST_F(WebClientSuite, ErrorStatusesKeepTheBodyUnlessTheyAreRefused) {
    server.Reply("/gone", 404, "not here");
    server.Start();
    auto kept = Run(Options("/gone"));
    EXPECT_EQ(kept->Result(), WebResult::ProtocolError);
    EXPECT_EQ(kept->Status(), 404);
    EXPECT_EQ(kept->Error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(kept->Body(), "not here");
    WebRequestOptions options = Options("/gone");
    options.failOnNon2xx = true;
    auto refused = Run(options);
    EXPECT_EQ(refused->Result(), WebResult::ProtocolError);
    EXPECT_EQ(refused->Error(), "The remote server returned an error: (404) Not Found.");
    EXPECT_EQ(refused->Body(), "");
}

TEST_F(WebClientSuite, FollowsRedirectsToHttpButNotToLocalFiles) {
    server.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
    server.Reply("/new", 200, "moved");
    server.Start();
    auto moved = Run(Options("/old"));
    EXPECT_EQ(moved->Status(), 200);
    EXPECT_EQ(moved->Body(), "moved");
    auto local = Run(Options("/to-file"));
    EXPECT_NE(local->Result(), WebResult::Success);
}

TEST_F(WebClientSuite, RangeProxyAndHeadersGoOnTheWire) {
    server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(150, 'r'), "text/plain");
    });
    server.Start();
    WebRequestOptions options;
    options.url = "http://cove-proxy-test.invalid/through?q=1";
    options.proxyHost = "127.0.0.1";
    options.proxyPort = server.Port();
    options.rangeFrom = 100;
    options.userAgent = "Agent/2";
    options.headers = {{"X-One", "1"}};
    auto transfer = Run(options);
    EXPECT_EQ(transfer->Result(), WebResult::Success) << transfer->Error();
    EXPECT_EQ(transfer->Status(), 206);
    EXPECT_EQ(transfer->Body(), std::string(50, 'r'));
    auto seen = server.Requests().at(0);
    EXPECT_EQ(seen.target, "http://cove-proxy-test.invalid/through?q=1");
    EXPECT_EQ(seen.Header("Range"), "bytes=100-");
    EXPECT_EQ(seen.Header("User-Agent"), "Agent/2");
    EXPECT_EQ(seen.Header("X-One"), "1");
}

TEST_F(WebClientSuite, ReadsLocalFilesThroughFileUrls) {
    test::TempDir dir;
    std::string bytes("\xEF\xBB\xBFtext\0more", 12);
    test::WriteFileBytes(dir / "data.bin", bytes);
    WebRequestOptions options;
    options.url = "file://" + (dir / "data.bin").string();
    auto found = Run(options);
    EXPECT_EQ(found->Result(), WebResult::Success);
    EXPECT_EQ(found->Body(), bytes);
    EXPECT_EQ(found->Text(), std::string("text\0more", 9));
    options.url = "file://" + (dir / "missing.bin").string();
    auto missing = Run(options);
    EXPECT_EQ(missing->Result(), WebResult::ConnectionError);
    EXPECT_FALSE(missing->Error().empty());
}

TEST_F(WebClientSuite, LocalFileUrlsMayNameFoldersWithSpacesAndNonAsciiNames) {
    // An app home such as "/home/Ada Lovelace/Spiele" reaches the client as
    // "file://" + plain path, not percent-encoded.
    test::TempDir dir;
    for (const char* folder : {"with space", "\xC3\xA4rger", "Ada Lovelace/\xE5\xAD\x98\xE6\xA1\xA3 2"}) {
        std::filesystem::create_directories(dir / folder);
        test::WriteFileBytes(dir / folder / "f.txt", "local");
        WebRequestOptions options;
        options.url = "file://" + (dir / folder / "f.txt").string();
        auto found = Run(options);
        ASSERT_NE(found, nullptr) << folder;
        EXPECT_EQ(found->Result(), WebResult::Success) << folder << ": " << found->Error();
        EXPECT_EQ(found->Body(), "local") << folder;
    }
}

TEST_F(WebClientSuite, AbortEndsAPendingExchange) {
    server.Hold("/wait");
    server.Start();
    std::string error;
    auto transfer = client.Start(Options("/wait"), nullptr, &error);
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_FALSE(transfer->IsDone());
    transfer->Abort();
    ASSERT_TRUE(test::PumpFrames([] {}, [&] { return transfer->IsDone(); }));
    EXPECT_EQ(transfer->Result(), WebResult::ConnectionError);
    EXPECT_EQ(transfer->Error(), "Request aborted");
}

TEST_F(WebClientSuite, RefusedConnectionsAndBadUrlsFail) {
    WebRequestOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(test::LoopbackHttpServer::RefusedPort()) + "/";
    auto refused = Run(options);
    EXPECT_EQ(refused->Result(), WebResult::ConnectionError);
    EXPECT_EQ(refused->Status(), 0);
    EXPECT_FALSE(refused->Error().empty());
    for (const char* bad : {"ftp://127.0.0.1/x", "no scheme at all", ""}) {
        std::string error;
        options.url = bad;
        EXPECT_EQ(client.Start(options, nullptr, &error), nullptr) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST_F(WebClientSuite, HeaderTextsThatWouldAddLinesAreRefused) {
    // A token or version text from a server reply ends up in a header; a line
    // break in it must not smuggle further header lines onto the wire.
    struct Case {
        const char* what;
        void (*apply)(WebRequestOptions&);
    };
    const Case cases[] = {
        {"header value", [](WebRequestOptions& o) { o.headers.emplace_back("X-A", "1\r\nX-Injected: 1"); }},
        {"header name", [](WebRequestOptions& o) { o.headers.emplace_back("X-A\nX-Injected", "1"); }},
        {"name with colon", [](WebRequestOptions& o) { o.headers.emplace_back("X-A: 1\r\nX", "1"); }},
        {"user agent", [](WebRequestOptions& o) { o.userAgent = "1.0|tok\r\nX-Injected: 1"; }},
        {"content type", [](WebRequestOptions& o) { o.contentType = "text/plain\nX-Injected: 1"; }},
    };
    for (const Case& c : cases) {
        WebRequestOptions options;
        options.url = "http://127.0.0.1:1/";
        c.apply(options);
        std::string error;
        EXPECT_EQ(client.Start(options, nullptr, &error), nullptr) << c.what;
        EXPECT_NE(error.find("header"), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(WebClientSuite, HttpsToAPlainServerFailsWithoutFallingBack) {
    // A plain HTTP server answering a TLS hello: the handshake fails, and
    // nothing falls back to an unverified or plain exchange.
    server.Reply("/", 200, "plain");
    server.Start();
    WebRequestOptions options;
    options.url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    auto transfer = Run(options);
    EXPECT_EQ(transfer->Result(), WebResult::ConnectionError);
    EXPECT_EQ(transfer->Body(), "");
}

TEST_F(WebClientSuite, ObserverSeesHeadersBodyAndCompletionInOrder) {
    server.Reply("/o", 200, "abc");
    server.Hold("/held");
    server.Start();
    struct Recorder : WebObserver {
        std::mutex m;
        std::vector<std::string> events;
        void Add(std::string e) {
            std::lock_guard lock(m);
            events.push_back(std::move(e));
        }
        void OnHeaders(int status) override { Add("headers " + std::to_string(status)); }
        void OnHeadersTimeout() override { Add("timeout"); }
        void OnBody(std::string_view b) override { Add("body " + std::string(b)); }
        void OnComplete(const WebTransfer& t) override { Add(t.Result() == WebResult::Success ? "done" : "failed"); }
        std::vector<std::string> Events() {
            std::lock_guard lock(m);
            return events;
        }
    };
    auto ok = std::make_shared<Recorder>();
    WebRequestOptions options = Options("/o");
    options.keepBody = false;
    options.headersTimeoutMs = 5000;
    auto t1 = client.Start(options, ok, nullptr);
    ASSERT_TRUE(test::PumpFrames([] {}, [&] { return t1->IsDone(); }));
    EXPECT_EQ(ok->Events(), (std::vector<std::string>{"headers 200", "body abc", "done"}));
    EXPECT_EQ(t1->Body(), "");

    auto slow = std::make_shared<Recorder>();
    options = Options("/held");
    options.headersTimeoutMs = 100;
    auto t2 = client.Start(options, slow, nullptr);
    ASSERT_TRUE(test::PumpFrames([] {}, [&] { return !slow->Events().empty(); }));
    t2->Abort();
    ASSERT_TRUE(test::PumpFrames([] {}, [&] { return t2->IsDone(); }));
    EXPECT_EQ(slow->Events(), (std::vector<std::string>{"timeout", "failed"}));
}

// A request's own limits outlast the connection attempt, so that a server
// that never takes the connection ends as the request's time-out.
TEST(WebClientConnect, TheConnectLimitNeverCutsARequestsOwnLimitsShort) {
    const struct {
        int setting, total, headers, expected;
    } cases[] = {
        {15000, 0, 0, 15000},      // no limits of its own: the setting
        {15000, 0, 30000, 31000},  // the headers wait, and a second to spare
        {15000, 60000, 0, 60000},  // the whole exchange's limit
        {15000, 0, 5000, 15000},   // a shorter wait keeps the setting
    };
    for (const auto& c : cases) {
        WebClientSettings settings;
        settings.connectTimeoutMs = c.setting;
        WebRequestOptions options;
        options.timeoutMs = c.total;
        options.headersTimeoutMs = c.headers;
        EXPECT_EQ(c.expected, ConnectTimeoutMs(settings, options)) << c.total << " " << c.headers;
    }
}

}  // namespace
}  // namespace cove

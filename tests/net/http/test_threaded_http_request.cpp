// HTTPRequest against a real server on loopback: one report per outcome,
// queued for the main thread, which takes one per frame.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/http/http_queue.h"
#include "net/http/http_request.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/support/test_support.h"

namespace cove::net {
namespace {

struct Report {
    int statusCode = 0;
    int control = 0;
    std::optional<std::string> data;
    std::optional<std::string> error;
    HTTPRequestStates state = HTTPRequestStates::Initial;
};

Report Capture(HTTPRequest& rq, HTTPResponse& rs) {
    return {rs.StatusCode(), rs.Control(), rs.Data(), rs.Error(), rq.State()};
}

class HttpRequestSuite : public ::testing::Test {
protected:
    void SetUp() override {
        while (HttpQueue::shareSelf().Pop()) {
        }
    }

    std::shared_ptr<HTTPRequest> Make(const std::string& path, HTTPMethods method = HTTPMethods::Get,
                                      int timeoutMs = 5000) {
        return HTTPRequest::Create(
            server.Base() + path, method, timeoutMs,
            [this](HTTPRequest& rq, HTTPResponse& rs) { reports.push_back(Capture(rq, rs)); });
    }
    bool PumpUntil(size_t count) {
        return test::PumpFrames([] { HttpQueue::shareSelf().onUpdateMainThread(); },
                                [&] { return reports.size() >= count; });
    }

    test::LoopbackHttpServer server;
    test::ConsoleCapture console;
    std::vector<Report> reports;
};

TEST_F(HttpRequestSuite, EachReplyStatusGivesItsReportAndState) {
    server.Reply("/ok", 200, "hello");
    server.Reply("/created", 201, "made");
    server.Reply("/missing", 404, "no such page");
    server.Reply("/request-timeout", 408, "slow client");
    server.Reply("/gateway", 504, "upstream");
    server.Reply("/one", 200, "x");
    server.Reply("/empty", 200, "");
    server.Start();
    struct Case {
        const char* path;
        int statusCode;
        HTTPRequestStates state;
        std::optional<std::string> data;
        std::string errorFragment;
    };
    // Replies outside 2xx are failures of the response step; the state stays Sending.
    for (const Case& c : {Case{"/ok", 200, HTTPRequestStates::Finished, "hello", ""},
                          Case{"/created", 201, HTTPRequestStates::Error, "made", ""},
                          Case{"/missing", -1, HTTPRequestStates::Sending, std::nullopt, "(404) Not Found"},
                          Case{"/request-timeout", -1, HTTPRequestStates::Sending, std::nullopt, "(408)"},
                          Case{"/gateway", -1, HTTPRequestStates::Sending, std::nullopt, "(504)"},
                          Case{"/one", 200, HTTPRequestStates::Finished, "x", ""},
                          Case{"/empty", 200, HTTPRequestStates::Finished, "", ""}}) {
        reports.clear();
        console.Clear();
        auto request = Make(c.path);
        ASSERT_TRUE(request->Send());
        ASSERT_TRUE(PumpUntil(1)) << c.path;
        const Report& r = reports[0];
        EXPECT_EQ(r.statusCode, c.statusCode) << c.path;
        EXPECT_EQ(r.state, c.state) << c.path;
        EXPECT_EQ(r.data, c.data) << c.path;
        EXPECT_EQ(r.control, 0);
        if (c.errorFragment.empty()) {
            EXPECT_FALSE(r.error.has_value());
        } else {
            ASSERT_TRUE(r.error.has_value());
            EXPECT_NE(r.error->find(c.errorFragment), std::string::npos) << *r.error;
            EXPECT_TRUE(console.Contains("###### RespCallback :The remote server returned an error: "));
        }
        request->Done();
        // Exactly one report per exchange.
        for (int i = 0; i < 5; ++i) HttpQueue::shareSelf().onUpdateMainThread();
        EXPECT_EQ(reports.size(), 1u) << c.path;
    }
}

TEST_F(HttpRequestSuite, ALargeBodyArrivesWhole) {
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    server.Start();
    auto request = Make("/big");
    request->Send();
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(reports[0].data, big);
    request->Done();
}

TEST_F(HttpRequestSuite, NoHeadersWithinTheTimeOutReportsOnceThenTheAbortReportsAgain) {
    server.Hold("/slow");
    server.Start();
    auto request = Make("/slow", HTTPMethods::Get, 150);
    request->Send();
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(reports[0].statusCode, -1);
    EXPECT_EQ(reports[0].control, 1);
    EXPECT_EQ(reports[0].error, "###### TimeoutCallback ! But Not abort");
    EXPECT_EQ(reports[0].state, HTTPRequestStates::TimedOut);
    EXPECT_FALSE(console.Contains("TimeoutCallback"));  // the time-out report is not logged
    request->Stop();
    ASSERT_TRUE(PumpUntil(2));
    EXPECT_EQ(reports[1].statusCode, -1);
    EXPECT_EQ(reports[1].control, 0);
    EXPECT_EQ(reports[1].error, "Request aborted");
    EXPECT_EQ(reports[1].state, HTTPRequestStates::TimedOut);
    EXPECT_TRUE(console.Contains("###### RespCallback :Request aborted"));
    request->Done();
}

TEST_F(HttpRequestSuite, ARefusedConnectionFailsTheResponseStep) {
    auto request = HTTPRequest::Create(
        "http://127.0.0.1:" + std::to_string(test::LoopbackHttpServer::RefusedPort()) + "/", HTTPMethods::Get,
        5000, [this](HTTPRequest& rq, HTTPResponse& rs) { reports.push_back(Capture(rq, rs)); });
    request->Send();
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(reports[0].statusCode, -1);
    EXPECT_EQ(reports[0].state, HTTPRequestStates::Sending);
    EXPECT_TRUE(console.Contains("###### RespCallback :"));
    request->Done();
}

TEST_F(HttpRequestSuite, APostToARefusedPortFailsWritingTheBody) {
    auto request = HTTPRequest::Create(
        "http://127.0.0.1:" + std::to_string(test::LoopbackHttpServer::RefusedPort()) + "/",
        HTTPMethods::Post, 5000,
        [this](HTTPRequest& rq, HTTPResponse& rs) { reports.push_back(Capture(rq, rs)); });
    request->SetPostBytes("body");
    request->Send();
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_TRUE(console.Contains("###### GetRequestStreamCallBack :"));
    request->Done();
}

TEST_F(HttpRequestSuite, AServerThatClosesMidBodyFailsTheReadStepAsAnError) {
    server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) return false;  // drop the connection after the first piece
            sink.write(std::string(100, 'a').data(), 100);
            return true;
        });
    });
    server.Start();
    auto request = Make("/cut");
    request->Send();
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(reports[0].statusCode, -1);
    // The headers said 200, but a body cut short is no success.
    EXPECT_EQ(reports[0].state, HTTPRequestStates::Error);
    ASSERT_TRUE(reports[0].error.has_value());
    EXPECT_FALSE(reports[0].error->empty());
    EXPECT_TRUE(console.Contains("###### ReadCallBack :" + *reports[0].error));
    request->Done();
}

TEST_F(HttpRequestSuite, ABodyMakerRunsOffTheSendersThreadAndItsBytesGoOut) {
    server.Post("/made", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.body, "text/plain");
    });
    server.Start();
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    std::thread::id makerThread;
    auto request = Make("/made", HTTPMethods::Post);
    request->SetPostBytesMaker([&] {
        std::unique_lock guard(lock);
        makerThread = std::this_thread::get_id();
        entered = true;
        changed.notify_all();
        changed.wait_for(guard, test::LoopbackHttpServer::kWait, [&] { return released; });
        return std::string("made \0 elsewhere", 15);
    });
    // Send returns while the maker is still at work.
    ASSERT_TRUE(request->Send());
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, test::LoopbackHttpServer::kWait, [&] { return entered; }));
        EXPECT_NE(makerThread, std::this_thread::get_id());
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(reports[0].statusCode, 200);
    EXPECT_EQ(reports[0].data, std::string("made \0 elsewhere", 15));
    request->Done();
}

TEST_F(HttpRequestSuite, AFailureWithoutSendingIsOneErrorReport) {
    auto request = Make("/never");
    request->FailWithoutSending("nowhere to send");
    ASSERT_TRUE(PumpUntil(1));
    for (int i = 0; i < 5; ++i) HttpQueue::shareSelf().onUpdateMainThread();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].statusCode, -1);
    EXPECT_EQ(reports[0].state, HTTPRequestStates::Error);
    EXPECT_EQ(reports[0].error, "nowhere to send");
    EXPECT_TRUE(server.Requests().empty());
    request->Done();
}

TEST_F(HttpRequestSuite, SendsWhatTheRequestWasGiven) {
    server.Reply("/x", 200, "ok");
    server.Post("/x",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.Start();
    auto get = Make("/x?a=1");
    get->SetRange(100);
    EXPECT_TRUE(get->AddHeader("User-Agent", "Agent/1"));
    EXPECT_TRUE(get->AddHeader("X-Extra", "v"));
    EXPECT_FALSE(get->AddHeader("X-Extra", "again"));
    get->SetContentType("text/x-test");
    get->Send();
    auto post = Make("/x", HTTPMethods::Post);
    post->SetPostBytes(std::string("b\0dy", 4));
    post->Send();
    ASSERT_TRUE(PumpUntil(2));
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    const auto& g = seen[0].method == "GET" ? seen[0] : seen[1];
    const auto& p = seen[0].method == "GET" ? seen[1] : seen[0];
    EXPECT_EQ(g.Header("Range"), "bytes=100-");
    EXPECT_EQ(g.Header("User-Agent"), "Agent/1");
    EXPECT_EQ(g.Header("X-Extra"), "v");
    EXPECT_EQ(g.Header("Content-Type"), "text/x-test");
    EXPECT_EQ(g.Header("Connection"), "close");
    EXPECT_EQ(p.body, std::string("b\0dy", 4));
    EXPECT_FALSE(p.HasHeader("Expect"));
    EXPECT_FALSE(p.HasHeader("Content-Type"));
    EXPECT_EQ(p.Header("Connection"), "close");
    get->Done();
    post->Done();
}

TEST_F(HttpRequestSuite, MethodsWithoutTheirOwnEncodingGoOutAsGet) {
    server.Reply("/m", 200, "ok");
    server.Start();
    std::vector<std::shared_ptr<HTTPRequest>> sent;
    for (HTTPMethods m : {HTTPMethods::Put, HTTPMethods::Delete, HTTPMethods::Head, HTTPMethods::Patch}) {
        EXPECT_STREQ(HTTPRequest::HttpMethodType(m), "GET");
        sent.push_back(Make("/m", m));
        sent.back()->Send();
    }
    EXPECT_STREQ(HTTPRequest::HttpMethodType(HTTPMethods::Post), "POST");
    ASSERT_TRUE(PumpUntil(4));
    for (const auto& seen : server.Requests()) EXPECT_EQ(seen.method, "GET");
    for (auto& r : sent) r->Done();
}

TEST_F(HttpRequestSuite, AMalformedUrlFailsInSend) {
    auto request = HTTPRequest::Create(
        "not a url", HTTPMethods::Get, 1000,
        [this](HTTPRequest& rq, HTTPResponse& rs) { reports.push_back(Capture(rq, rs)); });
    EXPECT_FALSE(request->Send());
    EXPECT_TRUE(console.Contains("###### Send :"));
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(reports[0].statusCode, -1);
    request->Done();
}

TEST(HttpQueue, ReportsPushedFromSeveralThreadsComeOutOnePerFrameOldestFirst) {
    HttpQueue& queue = HttpQueue::shareSelf();
    queue.SetAllReadyPerFrame(false);
    while (queue.Pop()) {
    }
    std::vector<int> order;
    auto request = HTTPRequest::Create("http://127.0.0.1/", HTTPMethods::Get, 0, nullptr);
    std::atomic<int> next{0};
    std::vector<int> pushed;
    std::mutex pushedLock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                std::lock_guard lock(pushedLock);  // pushes in a known global order
                int n = next++;
                pushed.push_back(n);
                queue.Push(std::make_shared<HttpQueueData>(
                    request, std::make_shared<HTTPResponse>(200, std::to_string(n)),
                    [&order](HTTPRequest&, HTTPResponse& rs) { order.push_back(std::stoi(*rs.Data())); }));
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int frame = 0; frame < 100; ++frame) {
        queue.onUpdateMainThread();
        EXPECT_EQ(order.size(), static_cast<size_t>(frame + 1));
    }
    EXPECT_EQ(order, pushed);
    queue.onUpdateMainThread();
    EXPECT_EQ(order.size(), 100u);
}

TEST(HttpQueue, AllReadyPerFrameRunsWhatWasQueuedBeforeTheFrameInOrder) {
    HttpQueue& queue = HttpQueue::shareSelf();
    while (queue.Pop()) {
    }
    queue.SetAllReadyPerFrame(true);
    auto request = HTTPRequest::Create("http://127.0.0.1/", HTTPMethods::Get, 0, nullptr);
    std::vector<int> order;
    auto report = [&](int n, HTTPRequest::Callback callback) {
        queue.Push(std::make_shared<HttpQueueData>(request, std::make_shared<HTTPResponse>(200, std::to_string(n)),
                                                   std::move(callback)));
    };
    auto record = [&order](HTTPRequest&, HTTPResponse& rs) { order.push_back(std::stoi(*rs.Data())); };
    for (int n = 0; n < 50; ++n) report(n, record);
    // A callback that queues another report: that one belongs to the next frame.
    report(50, [&](HTTPRequest& rq, HTTPResponse& rs) {
        record(rq, rs);
        report(51, record);
    });
    queue.onUpdateMainThread();
    ASSERT_EQ(order.size(), 51u);
    for (int n = 0; n <= 50; ++n) EXPECT_EQ(order[static_cast<size_t>(n)], n);
    EXPECT_EQ(queue.Count(), 1u);
    queue.onUpdateMainThread();
    EXPECT_EQ(order.back(), 51);
    EXPECT_EQ(queue.Count(), 0u);
    queue.SetAllReadyPerFrame(false);
}

}  // namespace
}  // namespace cove::net

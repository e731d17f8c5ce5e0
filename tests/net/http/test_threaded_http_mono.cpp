// HttpMono as scripts and start-up code use it: a component in a running
// engine that delivers game completions in its Update, and step-wise GET and
// POST tasks over http:// and file:// URLs.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "engine/engine.h"
#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "net/http/http_queue.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/support/test_support.h"

namespace cove::net {
namespace {

struct Outcome {
    int failed = -1;
    int64_t code = -1;
    std::string value;
};

class HttpMonoSuite : public ::testing::Test {
protected:
    void SetUp() override {
        while (HttpQueue::shareSelf().Pop()) {
        }
        app = std::make_shared<FakeAppServices>();
        Services::SetApp(app);
        mono = HttpMono::Instance();
        ASSERT_NE(mono, nullptr);
    }
    void TearDown() override { Services::SetApp(nullptr); }

    HttpMono::TextCallback Into(Outcome& out) {
        return [&out](int failed, int64_t code, const std::string& value) { out = {failed, code, value}; };
    }
    bool StepUntil(const std::function<bool()>& done) {
        return test::PumpFrames([this] { engine.Step(1.0 / 60); }, done);
    }
    void Run(Task task, const Outcome& out) {
        mono->StartTask(std::move(task));
        ASSERT_TRUE(StepUntil([&] { return out.failed != -1; }));
    }

    Engine engine;
    test::LoopbackHttpServer server;
    test::ConsoleCapture console;
    std::shared_ptr<FakeAppServices> app;
    HttpMono* mono = nullptr;
};

TEST_F(HttpMonoSuite, GetReportsSuccessErrorStatusAndUnreachableHosts) {
    server.Reply("/text", 200, "reply text");
    server.Reply("/missing", 404, "nope");
    server.Start();
    struct Case {
        std::string url;
        int failed;
        int64_t code;
        std::string value;
    };
    std::string refused = "http://127.0.0.1:" + std::to_string(test::LoopbackHttpServer::RefusedPort()) + "/";
    for (const Case& c :
         {Case{server.Base() + "/text", 0, 200, "reply text"},
          Case{server.Base() + "/missing", 1, 404, "HTTP/1.1 404 Not Found"}, Case{refused, 1, 0, ""}}) {
        Outcome out;
        Run(HttpMono::Get(c.url, Into(out)), out);
        EXPECT_EQ(out.failed, c.failed) << c.url;
        EXPECT_EQ(out.code, c.code) << c.url;
        if (c.value.empty()) {
            EXPECT_FALSE(out.value.empty()) << "the client's error text";
        } else {
            EXPECT_EQ(out.value, c.value);
        }
    }
}

TEST_F(HttpMonoSuite, LocalPathsBecomeFileUrlsByPlatform) {
    struct Case {
        const char* platform;
        int pathType;
        const char* expected;
    };
    for (const Case& c :
         {Case{"Android", 0, "file:///data/x"}, Case{"Android", 1, "/data/x"},
          Case{"iOS", 0, "file:///data/x"}, Case{"iOS", 1, "file:///data/x"}, Case{"Other", 0, "/data/x"}}) {
        app->platformName = c.platform;
        EXPECT_EQ(HttpMono::LocalPathUrl("/data/x", c.pathType), c.expected) << c.platform << c.pathType;
    }
}

TEST_F(HttpMonoSuite, GetBytesAndGetFileReadLocalFilesAndServers) {
    test::TempDir dir;
    std::string bytes("\x01\x00\xFF\xFE", 4);
    test::WriteFileBytes(dir / "built_in.bytes", bytes);
    test::WriteFileBytes(dir / "text.txt", "local text");
    server.Get("/remote", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "application/octet-stream");
    });
    server.Start();

    Outcome local;
    Run(HttpMono::GetBytes((dir / "built_in.bytes").string(), 0, Into(local)), local);
    EXPECT_EQ(local.failed, 0);
    EXPECT_EQ(local.value, bytes);
    EXPECT_TRUE(console.Contains("****** GetBytes: \nfile://" + (dir / "built_in.bytes").string()));

    Outcome text;
    Run(HttpMono::GetFile((dir / "text.txt").string(), 0, Into(text)), text);
    EXPECT_EQ(text.failed, 0);
    EXPECT_EQ(text.value, "local text");
    EXPECT_TRUE(console.Contains("****** GetFile: \nfile://"));

    Outcome remote;
    Run(HttpMono::GetBytes(server.Base() + "/remote", 1, Into(remote)), remote);
    EXPECT_EQ(remote.failed, 0);
    EXPECT_EQ(remote.code, 200);
    EXPECT_EQ(remote.value, bytes);

    Outcome missing;
    Run(HttpMono::GetBytes((dir / "none.bytes").string(), 0, Into(missing)), missing);
    EXPECT_EQ(missing.failed, 1);
    EXPECT_EQ(missing.code, 0);
}

TEST_F(HttpMonoSuite, PostAndHttpPostUploadRawBytesWithTheirHeaders) {
    server.Post("/up", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("got " + std::to_string(req.body.size()), "text/plain");
    });
    server.Start();
    Outcome raw;
    Run(HttpMono::Post(
            server.Base() + "/up", std::string("a\0b", 3),
            std::map<std::string, std::string>{{"X-Game", "1"}, {"Content-Type", "application/x-raw"}},
            Into(raw)),
        raw);
    EXPECT_EQ(raw.failed, 0);
    EXPECT_EQ(raw.value, "got 3");

    Outcome text;
    mono->HTTPPost(server.Base() + "/up", "h\xC3\xA9llo \xE2\x82\xAC", std::nullopt, Into(text));
    ASSERT_TRUE(StepUntil([&] { return text.failed != -1; }));
    EXPECT_EQ(text.value, "got 10");

    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, std::string("a\0b", 3));
    EXPECT_EQ(seen[0].Header("X-Game"), "1");
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/x-raw");
    EXPECT_EQ(seen[1].body, "h\xC3\xA9llo \xE2\x82\xAC");
    EXPECT_FALSE(seen[1].HasHeader("Content-Type"));
}

TEST_F(HttpMonoSuite, HttpGetRunsOnTheComponentAndAStoppedTaskNeverCallsBack) {
    server.Reply("/t", 200, "task");
    server.Hold("/held");
    server.Start();
    Outcome got;
    mono->HTTPGet(server.Base() + "/t", Into(got));
    ASSERT_TRUE(StepUntil([&] { return got.failed != -1; }));
    EXPECT_EQ(got.value, "task");

    Outcome stopped;
    auto id = mono->StartTask(HttpMono::Get(server.Base() + "/held", Into(stopped)));
    ASSERT_TRUE(server.WaitForRequests(2));
    mono->StopTask(id);
    for (int i = 0; i < 10; ++i) engine.Step(1.0 / 60);
    EXPECT_EQ(stopped.failed, -1);
}

TEST_F(HttpMonoSuite, UpdateDeliversGamePacketsAndInitBuildsTheTable) {
    server.Reply("/login", 200, R"({"info":{"result":"0"}})");
    server.Start();
    EXPECT_EQ(engine.FindNode("Managers/HttpMono"), mono->node());
    mono->Init();
    EXPECT_TRUE(console.Contains("****** HttpMono Win"));
    EXPECT_TRUE(console.Contains("****** GameHttp Init"));
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    int state = -1;
    int64_t id = 0;
    HttpMono::SendToUC(30001, "/login", {{"uid", "u"}},
                       [&](int s, int64_t packetId, const std::string&, const std::any&) {
                           state = s;
                           id = packetId;
                       });
    ASSERT_TRUE(StepUntil([&] { return state != -1; }));
    EXPECT_EQ(state, 2);
    EXPECT_EQ(id, 30001);
}

TEST_F(HttpMonoSuite, StepWiseTasksHaveThePacketLimitsAndTakeTheirOwn) {
    // The defaults are the game packets' limits.
    EXPECT_EQ(HttpStepLimits{}.headersTimeoutMs, GameHttp::kRequestTimeoutMs);
    EXPECT_EQ(HttpStepLimits{}.stallTimeoutSeconds, HTTPRequest::kStallTimeoutSeconds);

    server.Hold("/silent");
    server.Post("/post-silent", [this](const httplib::Request&, httplib::Response& res) {
        server.HoldBack(test::LoopbackHttpServer::kWait);
        res.set_content("late", "text/plain");
    });
    server.Start();
    const HttpStepLimits quickHeaders{200, 300};
    struct Case {
        const char* name;
        std::function<Task(HttpMono::TextCallback)> task;
        int64_t code;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {"Get", [&](auto cb) { return HttpMono::Get(server.Base() + "/silent", cb, quickHeaders); }, 0,
         "No reply headers within 200 ms"},
        {"GetFile",
         [&](auto cb) { return HttpMono::GetFile(server.Base() + "/silent", 1, cb, quickHeaders); }, 0,
         "No reply headers within 200 ms"},
        {"GetBytes",
         [&](auto cb) { return HttpMono::GetBytes(server.Base() + "/silent", 1, cb, quickHeaders); }, 0,
         "No reply headers within 200 ms"},
        {"Post",
         [&](auto cb) {
             return HttpMono::Post(server.Base() + "/post-silent", "body", std::nullopt, cb, quickHeaders);
         },
         0, "No reply headers within 200 ms"},
        // No headers limit, but no byte moves for a second.
        {"Get stalled",
         [&](auto cb) {
             return HttpMono::Get(server.Base() + "/silent", cb, HttpStepLimits{0, 1});
         },
         0, "too slow"},
    };
    for (const Case& c : cases) {
        Outcome got;
        Run(c.task(Into(got)), got);
        EXPECT_EQ(got.failed, 1) << c.name;
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_NE(got.value.find(c.fragment), std::string::npos) << c.name << ": " << got.value;
        EXPECT_FALSE(got.value.empty()) << c.name;
    }
}

TEST_F(HttpMonoSuite, AnIncompleteTableIsLoggedAtInitAndItsPacketsFailWithTheReason) {
    rapidjson::Document record;
    record.Parse(
        R"({"0": {"1": {"channel": "c", "secret": "s", "url": "http://127.0.0.1:1", "sign": "", "flag": 0}}})");
    GameHttp::Instance()->SetSetupSource([&record] {
        GameHttp::Setup setup;
        setup.serverInfo = &record;
        return setup;
    });
    mono->Init();
    GameHttp::Instance()->SetSetupSource(nullptr);
    EXPECT_TRUE(console.Contains(
        "###### HttpMono Init: the URL table is incomplete: server_info 0 lacks a complete entry 2"));
    int state = -1;
    std::string text;
    HttpMono::SendToUC(50001, "/x", {}, [&](int s, int64_t, const std::string& t, const std::any&) {
        state = s;
        text = t;
    });
    ASSERT_TRUE(StepUntil([&] { return state != -1; }));
    EXPECT_EQ(state, 3);
    EXPECT_NE(text.find("no entry \"5\""), std::string::npos) << text;
    EXPECT_NE(text.find("(server_info 0 lacks a complete entry 2)"), std::string::npos) << text;
}

TEST_F(HttpMonoSuite, AFailingPacketCallbackIsLoggedAndGoesNoFurther) {
    server.Reply("/x", 200, "{}");
    server.Start();
    GameHttp::Instance()->AddUrl("3", server.Base(), "CH", "SECRET", "", 0);
    bool called = false;
    HttpMono::SendToUC(30001, "/x", {}, [&](int, int64_t, const std::string&, const std::any&) {
        called = true;
        throw std::runtime_error("script broke");
    });
    ASSERT_TRUE(StepUntil([&] { return called; }));
    EXPECT_TRUE(console.Contains("###### InvokeCallback: script broke"));
}

}  // namespace
}  // namespace cove::net

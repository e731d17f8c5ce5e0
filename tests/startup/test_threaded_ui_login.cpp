// The login screen against a loopback user centre that checks the request's
// signature the way the server does, with the HTTP transfer threads running.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/md5_tools.h"
#include "engine/ui.h"
#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "net/http/http_queue.h"
#include "startup/game.h"
#include "startup/ui_login.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/startup/shell_fixture.h"

namespace cove {
namespace {

constexpr const char* kSecret = "uc-secret";
constexpr const char* kDevice = "device-0123";

// The user centre's own check: every parameter but "sig", keys in
// case-blind order, "k=v" joined, the secret appended, MD5 in hex.
bool SignatureValid(const test::SeenRequest& request) {
    std::vector<std::pair<std::string, std::string>> params(request.params.begin(), request.params.end());
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::sort(params.begin(), params.end(),
              [&](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
    std::string text, sig;
    for (const auto& [k, v] : params) {
        if (k == "sig") {
            sig = v;
        } else {
            text += k + "=" + v;
        }
    }
    return !sig.empty() && sig == MD5Tools::MD5String(text + kSecret);
}

std::string Param(const test::SeenRequest& request, const std::string& key) {
    auto it = request.params.find(key);
    return it == request.params.end() ? "<absent>" : it->second;
}

class LoginExchange : public ::testing::Test, public test::ShellFixture {
protected:
    void SetUp() override {
        saved = UILogin::SilentSignIn();
        while (net::HttpQueue::shareSelf().Pop()) {
        }
        app->device.deviceUniqueIdentifier = kDevice;
        AddResource("Prefabs/UI_VersionUpdate.prefab", test::StubScreenTemplate("UI_VersionUpdate"));
        ASSERT_NE(nullptr, net::HttpMono::Instance());
    }
    void TearDown() override {
        UILogin::SilentSignIn() = saved;
        net::GameHttp::Instance()->AddUrl("3", "", "", "", "", 0);
    }

    void StartServer(const std::string& route, std::function<std::string()> reply) {
        server.Get(route, [reply](const httplib::Request&, httplib::Response& res) {
            res.set_content(reply(), "application/json");
        });
        server.Start();
        net::GameHttp::Instance()->AddUrl("3", server.Base(), "CH", kSecret, "", 0);
    }
    UILogin* Open() {
        game->InitUI();
        game->OpenUILogin();
        Frames();
        return game->m_GoLogin.Get()->GetComponent<UILogin>();
    }
    void Tap() {
        ASSERT_TRUE(game->m_GoLogin.Get()->Find("m_RTransLocal/btn_login")->GetComponent<Button>()->Click());
    }
    bool FramesUntil(const std::function<bool()>& done) {
        return test::PumpFrames([this] { Frames(); }, done);
    }
    bool UpdateScreenOpen() const {
        Node* top = game->TopLayer();
        return top && top->FindChild("UI_VersionUpdate");
    }
    void ExpectNoTokenInTheConsole(const std::string& token) {
        for (const auto& line : console.Messages()) EXPECT_EQ(std::string::npos, line.find(token)) << line;
    }

    test::LoopbackHttpServer server;
    UILogin::SdkSignIn saved;
};

TEST_F(LoginExchange, DeviceLoginSendsASignedRequestAndOpensTheUpdateScreen) {
    StartServer("/login", [] {
        return R"({"info": {"result": 0}, "data": {"token": "game-token", "userGroup": "3"}})";
    });
    UILogin* login = Open();
    Tap();
    EXPECT_TRUE(login->m_ImgLoading.Get()->node()->activeSelf());
    ASSERT_TRUE(FramesUntil([&] { return UpdateScreenOpen(); }));
    ASSERT_EQ(1u, server.Requests().size());
    const test::SeenRequest seen = server.Requests()[0];
    EXPECT_EQ("/login", seen.path);
    EXPECT_EQ(kDevice, Param(seen, "uid"));
    EXPECT_EQ("0", Param(seen, "idLogin"));
    EXPECT_EQ("zh", Param(seen, "lang"));
    EXPECT_TRUE(SignatureValid(seen)) << seen.target;
    EXPECT_EQ("game-token", game->GetToken());
    EXPECT_EQ("3", game->GetGroup());
    Frames();
    EXPECT_FALSE(game->m_GoLogin);
    EXPECT_TRUE(console.Contains("Login SendTokenToServer ==> type: 0"));
    ExpectNoTokenInTheConsole(kDevice);
}

TEST_F(LoginExchange, ASuccessWithoutTokenOrGroupKeepsTheEarlierValuesAndProceeds) {
    StartServer("/login", [] { return R"({"info": {"result": "0"}, "data": {}})"; });
    game->SetToken("earlier");
    game->SetGroup("5");
    Open();
    Tap();
    ASSERT_TRUE(FramesUntil([&] { return UpdateScreenOpen(); }));
    EXPECT_EQ("earlier", game->GetToken());
    EXPECT_EQ("5", game->GetGroup());
}

TEST_F(LoginExchange, AFailedResultShowsLoginErrAndTheRetryResendsTheSameRequest) {
    std::atomic<int> served{0};
    StartServer("/login", [&] {
        return ++served == 1 ? std::string(R"({"info": {"result": 1}})")
                             : std::string(R"({"info": {"result": 0}, "data": {"token": "t2"}})");
    });
    UILogin* login = Open();
    Tap();
    ASSERT_TRUE(FramesUntil([&] { return game->m_GoDialog.Alive(); }));
    Node* box = game->m_GoDialog.Get();
    EXPECT_EQ("login err", box->Find("anim/bg/txtDes")->GetComponent<Text>()->text);
    EXPECT_FALSE(box->Find("anim/horizontal/btn_left")->activeSelf());
    EXPECT_EQ("Retry", box->Find("anim/horizontal/btn_right/Text")->GetComponent<Text>()->text);
    EXPECT_FALSE(login->m_ImgLoading.Get()->node()->activeSelf());
    box->Find("anim/horizontal/btn_right")->GetComponent<Button>()->Click();
    ASSERT_TRUE(FramesUntil([&] { return UpdateScreenOpen(); }));
    auto requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    for (const char* key : {"uid", "idLogin", "lang"})
        EXPECT_EQ(Param(requests[0], key), Param(requests[1], key)) << key;
    EXPECT_TRUE(SignatureValid(requests[1]));
    EXPECT_FALSE(game->m_GoDialog);
    EXPECT_EQ("t2", game->GetToken());
}

TEST_F(LoginExchange, AnHttpErrorIsALoginErrorToo) {
    server.Reply("/login", 500, "down");
    server.Start();
    net::GameHttp::Instance()->AddUrl("3", server.Base(), "CH", kSecret, "", 0);
    Open();
    Tap();
    ASSERT_TRUE(FramesUntil([&] { return game->m_GoDialog.Alive(); }));
    EXPECT_EQ("login err", game->m_GoDialog.Get()->Find("anim/bg/txtDes")->GetComponent<Text>()->text);
}

TEST_F(LoginExchange, AReplyWithoutDataLeavesTheScreenIdleWithAnErrorLine) {
    StartServer("/login", [] { return R"({"info": {"result": 0}})"; });
    UILogin* login = Open();
    Tap();
    ASSERT_TRUE(FramesUntil([&] { return console.Contains("the login reply has no \"data\""); }));
    Frames();
    EXPECT_FALSE(login->m_ImgLoading.Get()->node()->activeSelf());
    EXPECT_FALSE(game->m_GoDialog);
    EXPECT_TRUE(game->m_GoLogin);
    EXPECT_FALSE(UpdateScreenOpen());
}

TEST_F(LoginExchange, EachTapSendsOneMoreRequestAndALateReplyForAClosedScreenDoesNothing) {
    std::atomic<bool> release{false};
    server.Get("/login", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(R"({"info": {"result": 0}, "data": {"token": "late"}})", "application/json");
    });
    server.Start();
    net::GameHttp::Instance()->AddUrl("3", server.Base(), "CH", kSecret, "", 0);
    Open();
    Tap();
    Tap();
    ASSERT_TRUE(server.WaitForRequests(2));
    game->CloseUILogin();
    Frames();
    release = true;
    auto received = [&] {
        int n = 0;
        for (const auto& line : console.Messages())
            if (line.find("RECEIVE:") != std::string::npos) ++n;
        return n;
    };
    ASSERT_TRUE(FramesUntil([&] { return received() == 2; }));
    Frames(2);
    EXPECT_FALSE(game->GetToken().has_value()) << "no token was ever stored";
    EXPECT_FALSE(UpdateScreenOpen());
    EXPECT_FALSE(game->m_GoDialog);
}

TEST_F(LoginExchange, SdkLoginSendsTheSdkTokenToTheSdkRoute) {
    UILogin::SilentSignIn() = [](UILogin::SdkResult handler) { handler(0, 0, "sdk-token"); };
    StartServer("/loginen2", [] { return R"({"info": {"result": 0}, "data": {"token": "gt"}})"; });
    game->IsSDK = true;
    Open();
    ASSERT_TRUE(game->m_GoLogin.Get()->Find("m_RTransSDK/m_BtnStart")->GetComponent<Button>()->Click());
    ASSERT_TRUE(FramesUntil([&] { return UpdateScreenOpen(); }));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("/loginen2", server.Requests()[0].path);
    EXPECT_EQ("sdk-token", Param(server.Requests()[0], "uid"));
    EXPECT_TRUE(SignatureValid(server.Requests()[0]));
    ExpectNoTokenInTheConsole("sdk-token");
}

}  // namespace
}  // namespace cove

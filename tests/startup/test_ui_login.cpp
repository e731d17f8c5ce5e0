#include <gtest/gtest.h>

#include "engine/ui.h"
#include "startup/game.h"
#include "login/ui_account_login_panel.h"
#include "startup/ui_login.h"
#include "tests/startup/shell_fixture.h"

namespace cove {
namespace {

TEST(UILoginReply, SuccessNeedsStateFinishedAndResultZeroAsTextOrNumber) {
    using Kind = UILogin::LoginReply::Kind;
    struct Case {
        int state;
        const char* reply;
        Kind kind;
        std::optional<std::string> token, group;
    };
    const Case cases[] = {
        {2, R"({"info": {"result": 0}, "data": {"token": "T", "userGroup": "3"}})", Kind::Success, "T", "3"},
        {2, R"({"info": {"result": "0"}, "data": {"userGroup": 4}})", Kind::Success, std::nullopt, "4"},
        {2, R"({"info": {"result": 0}, "data": {}})", Kind::Success, std::nullopt, std::nullopt},
        {2, R"({"info": {"result": 1}, "data": {"token": "T"}})", Kind::Failure, std::nullopt, std::nullopt},
        {2, R"({"info": {"result": "00"}})", Kind::Failure, std::nullopt, std::nullopt},
        {2, R"({"info": {}})", Kind::Failure, std::nullopt, std::nullopt},
        {2, R"({"result": 0})", Kind::Failure, std::nullopt, std::nullopt},
        {2, "not json", Kind::Failure, std::nullopt, std::nullopt},
        {2, "[1]", Kind::Failure, std::nullopt, std::nullopt},
        {3, R"({"info": {"result": 0}, "data": {}})", Kind::Failure, std::nullopt, std::nullopt},
        {2, R"({"info": {"result": 0}})", Kind::NoData, std::nullopt, std::nullopt},
        {2, R"({"info": {"result": 0}, "data": null})", Kind::NoData, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        UILogin::LoginReply read = UILogin::ReadLoginReply(c.state, c.reply);
        EXPECT_EQ(c.kind, read.kind) << c.reply;
        EXPECT_EQ(c.token, read.token) << c.reply;
        EXPECT_EQ(c.group, read.group) << c.reply;
    }
}

class LoginScreen : public ::testing::Test, public test::ShellFixture {
protected:
    void SetUp() override {
        saved = UILogin::SilentSignIn();
        app->device.deviceUniqueIdentifier = "device-0123";
    }
    void TearDown() override { UILogin::SilentSignIn() = saved; }

    UILogin* Open() {
        game->InitUI();
        game->OpenUILogin();
        Frames();  // the screen starts
        return game->m_GoLogin.Get()->GetComponent<UILogin>();
    }
    Button* ButtonNamed(const char* path) {
        return game->m_GoLogin.Get()->Find(path)->GetComponent<Button>();
    }

    UILogin::SdkSignIn saved;
};

TEST_F(LoginScreen, DeviceLoginShowsTheDeviceGroupFilledWithTheIdentifier) {
    game->SetVer("1.0.3", "25");
    UILogin* login = Open();
    ASSERT_NE(nullptr, login);
    EXPECT_EQ("device-0123", login->m_Input.Get()->text());
    EXPECT_TRUE(login->m_RTransLocal.Get()->node()->activeSelf());
    EXPECT_FALSE(login->m_RTransSDK.Get()->node()->activeSelf());
    EXPECT_FALSE(login->m_ImgLoading.Get()->node()->activeSelf());
    EXPECT_EQ("1.0.3_25_0", login->m_TxtVer.Get()->text);
}

TEST_F(LoginScreen, SdkLoginShowsTheSdkGroupAndTheReleaseControlsByFlag) {
    for (bool release : {false, true}) {
        game->IsSDK = true;
        game->IsSDKRelease = release;
        UILogin* login = Open();
        EXPECT_FALSE(login->m_RTransLocal.Get()->node()->activeSelf());
        EXPECT_TRUE(login->m_RTransSDK.Get()->node()->activeSelf());
        EXPECT_EQ(release, login->m_GoSDKRelease.Get()->activeSelf());
        EXPECT_EQ("", login->m_Input.Get()->text());
        game->CloseUILogin();
        Frames();
    }
}

TEST_F(LoginScreen, TheSpinnerTurnsInStepsOfThirtyDegrees) {
    UILogin* login = Open();
    login->SetWaitingUI(true);
    Node* spinner = login->m_ImgLoading.Get()->node();
    auto angle = [&] { return spinner->localEulerAngles().z; };
    const float expected[] = {0, 0, -30, -30, -30, -60};
    for (float e : expected) {
        engine->Step(0.025);
        EXPECT_NEAR(std::remainder(e - angle(), 360.0f), 0, 0.01) << angle();
    }
    login->SetWaitingUI(false);
    for (int i = 0; i < 6; ++i) engine->Step(0.025);
    EXPECT_NEAR(std::remainder(-60 - angle(), 360.0f), 0, 0.01);
}

TEST_F(LoginScreen, ButtonsAreToldApartByName) {
    UILogin* login = Open();
    Node* panel = engine->CreateNode("Panel");
    panel->AddComponent<UI_AccountLoginPanel>();  // hidden once created
    login->uI_AccountLoginPanel = panel;
    EXPECT_TRUE(ButtonNamed("m_RTransLocal/btn_clear")->Click());
    EXPECT_TRUE(game->IsClearAccount);
    // The SDK group is hidden in device mode; its handler still acts by name.
    EXPECT_FALSE(panel->activeSelf());
    login->OnSDKButton(ButtonNamed("m_RTransSDK/m_BtnAccount"));
    EXPECT_TRUE(panel->activeSelf());  // the account panel, on its login-list page
    login->OnSDKButton(ButtonNamed("m_RTransSDK/m_BtnXieyi"));
    login->onBtnClicked(ButtonNamed("m_RTransSDK/m_BtnXieyi"));
    EXPECT_FALSE(game->m_GoDialog);
}

TEST_F(LoginScreen, AFailedSdkSignInOffersARetryThatSignsInAgain) {
    std::vector<UILogin::SdkResult> calls;
    UILogin::SilentSignIn() = [&](UILogin::SdkResult handler) { calls.push_back(std::move(handler)); };
    game->IsSDK = true;
    UILogin* login = Open();
    ASSERT_TRUE(ButtonNamed("m_RTransSDK/m_BtnStart")->Click());
    ASSERT_EQ(1u, calls.size());
    EXPECT_TRUE(login->m_ImgLoading.Get()->node()->activeSelf());
    calls[0](3, 5, "");
    EXPECT_FALSE(login->m_ImgLoading.Get()->node()->activeSelf());
    Node* box = game->m_GoDialog.Get();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Please check your connection \nCode: 3 5",
              box->Find("anim/bg/txtDes")->GetComponent<Text>()->text);
    EXPECT_FALSE(box->Find("anim/horizontal/btn_left")->activeSelf());
    box->Find("anim/horizontal/btn_right")->GetComponent<Button>()->Click();
    EXPECT_EQ(2u, calls.size());
    Frames();
    EXPECT_FALSE(game->m_GoDialog);
}

TEST_F(LoginScreen, AnSdkResultForAClosedScreenDoesNothing) {
    std::vector<UILogin::SdkResult> calls;
    UILogin::SilentSignIn() = [&](UILogin::SdkResult handler) { calls.push_back(std::move(handler)); };
    game->IsSDK = true;
    UILogin* login = Open();
    login->AutoLogin();
    game->CloseUILogin();
    Frames();
    calls.at(0)(3, 5, "");
    EXPECT_FALSE(game->m_GoDialog);
}

TEST_F(LoginScreen, TheTipRisesFadesAndGoes) {
    UILogin* login = Open();
    Node* tip = login->m_GoTip.Get();
    login->OnTipMessage("hello");
    Node* parent = tip->parent();
    ASSERT_EQ(tip->SiblingIndex() + 2u, parent->ChildCount());
    Node* clone = parent->Child(parent->ChildCount() - 1);
    EXPECT_TRUE(clone->activeSelf());
    EXPECT_FALSE(tip->activeSelf());
    EXPECT_EQ("hello", clone->Child(0)->GetComponent<Text>()->text);
    Ref<Node> alive(clone);
    Ref<Node> tipRef(tip);
    for (int i = 0; i < 21; ++i) engine->Step(0.02);  // 0.42 s: faded, still rising
    ASSERT_TRUE(alive);
    EXPECT_FLOAT_EQ(0, clone->Child(0)->GetComponent<CanvasGroup>()->alpha);
    EXPECT_GT(clone->localPosition().y, 40);
    EXPECT_LT(clone->localPosition().y, 80);
    for (int i = 0; i < 10; ++i) engine->Step(0.02);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(tipRef);
}

}  // namespace
}  // namespace cove

// The account panel of the login screen over the base package's templates,
// driven through the UI event system, against the loopback login SDK server
// (which also answers the user centre's SDK login).
#include <gtest/gtest.h>

#include "assets/language_manager.h"
#include "core/md5_tools.h"
#include "engine/event_system.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "login/account_tips.h"
#include "login/go_account_forget_panel.h"
#include "login/ui_account_login_panel.h"
#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "platform/services.h"
#include "startup/game.h"
#include "startup/ui_login.h"
#include "tests/login/login_fixture.h"

namespace cove::test {
namespace {

constexpr const char* kEmail = "ana@example.org";
constexpr const char* kPassword = "Correct-Horse-42";

class AccountPanels : public LoginSdkFixture {
protected:
    void SetUp() override {
        LoginSdkFixture::SetUp();
        RegisterSecret(kPassword);
        RegisterSecret(MD5Tools::MD5String(kPassword));
        RegisterSecret("sdk-token-9");
        RegisterSecret("game-token");
        resources = std::make_unique<Resources>(std::filesystem::path(COVE_BASE_PACKAGE_DIR) / "Resources");
        engine.SetBuiltinResources(resources.get());
        Game::Release();
        LanguageManager::Release();
        Game::Instance()->IsSDK = true;
        LanguageManager::Instance();
        ASSERT_NE(net::HttpMono::Instance(), nullptr);  // delivers the user centre's replies
        net::GameHttp::Instance()->AddUrl("3", server.Base(), "uc", "uc-secret", "", 0);
        server.SetReply("/login", R"({"info":{"result":"0"},"data":{"token":"sdk-token-9","binding":0}})");
        canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        page = resources->InstantiateTemplate(engine, "Prefabs/UI_PageLogin", canvas);
        ASSERT_NE(page, nullptr);
        login = page->GetComponent<UILogin>();
        panelNode = page->Find("UI_AccountLoginPanel");
        ASSERT_NE(panelNode, nullptr);
        panel = panelNode->GetComponent<UI_AccountLoginPanel>();
        events = std::make_unique<EventSystem>(engine);
        StepFrames(1);  // the login screen starts and attaches the panel
    }
    void TearDown() override {
        Game::Release();
        LanguageManager::Release();
        LoginSdkFixture::TearDown();
    }

    static std::string Lang(int id) { return LanguageManager::Instance()->GetLang(id); }

    // Presses the button at `path` below the panel through the event system.
    void Tap(const std::string& path) {
        Node* target = panelNode->Find(path);
        ASSERT_NE(target, nullptr) << path;
        ASSERT_TRUE(target->activeInHierarchy()) << path;
        Rect rect = events->ScreenRect(*target);
        Vec2 centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
        events->PointerDown(0, centre);
        events->PointerUp(0, centre);
    }
    void Type(const std::string& path, const std::string& text) {
        Node* field = panelNode->Find(path);
        ASSERT_NE(field, nullptr) << path;
        InputField* input = field->GetComponent<InputField>();
        input->SetText("");
        input->Type(text);
    }
    std::string InputText(const std::string& path) const {
        return panelNode->Find(path)->GetComponent<InputField>()->text();
    }
    std::string LabelText(const std::string& path) const {
        return panelNode->Find(path)->GetComponent<Text>()->text;
    }
    bool PageShown(const char* name) const { return panelNode->Find(name)->activeInHierarchy(); }
    // A tip with this text is on screen.
    bool TipShown(const std::string& text) const {
        for (Text* t : page->GetComponentsInChildren<Text>(false))
            if (t->text == text && !t->node()->IsChildOf(panelNode)) return true;
        return false;
    }
    bool Waiting() const { return login->m_ImgLoading.Get()->node()->activeSelf(); }
    void OpenPage(int type) {
        panel->OnVisible(true);
        panel->OnVisibleViewByType(type);
    }

    std::unique_ptr<Resources> resources;
    std::unique_ptr<EventSystem> events;
    Node* canvas = nullptr;
    Node* page = nullptr;
    Node* panelNode = nullptr;
    UILogin* login = nullptr;
    UI_AccountLoginPanel* panel = nullptr;
};

TEST_F(AccountPanels, TheAccountButtonOpensTheListAndTheButtonsSwitchPages) {
    EXPECT_FALSE(panelNode->activeSelf());  // hidden once created
    login->OnSDKButton(page->Find("m_RTransSDK/m_BtnAccount")->GetComponent<Button>());
    EXPECT_TRUE(PageShown("m_GoLoginBtns"));
    EXPECT_TRUE(panelNode->Find("m_GoLoginBtns/Btns/Btn_GooglePlay")->activeSelf());
    EXPECT_FALSE(panelNode->Find("m_GoLoginBtns/Btns/Btn_ApplePlay")->activeSelf());

    Tap("m_GoLoginBtns/Btns/Btn_NormalPlay");
    EXPECT_TRUE(PageShown("m_GoAccountLogin"));
    EXPECT_FALSE(PageShown("m_GoLoginBtns"));
    Tap("m_GoAccountLogin/Btn_Register");
    EXPECT_TRUE(PageShown("m_GoAccountRegister"));
    Tap("m_GoAccountRegister/Btn_Close");
    EXPECT_TRUE(PageShown("m_GoAccountLogin"));
    Tap("m_GoAccountLogin/Btn_ForgetPassWord");
    EXPECT_TRUE(PageShown("m_GoAccountForget"));
    EXPECT_EQ(LabelText("m_GoAccountForget/Btn_SendCode/m_SendCodeTxt"), Lang(AccountTips::kSendCodeLabel));
    Tap("m_GoAccountForget/Btn_Close");
    EXPECT_TRUE(PageShown("m_GoAccountLogin"));
    Tap("m_GoAccountLogin/Btn_Close");
    EXPECT_TRUE(PageShown("m_GoLoginBtns"));
    Tap("m_GoLoginBtns/Btn_Close");
    EXPECT_FALSE(panelNode->activeSelf());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AccountPanels, InvalidInputShowsTheFirstFailedChecksTipAndSendsNothing) {
    struct Case {
        int page;
        std::vector<std::pair<std::string, std::string>> inputs;
        std::string button;
        int tip;
    };
    const std::vector<Case> cases = {
        {UI_AccountLoginPanel::AccountLogin,
         {{"InputFieldEmail", "not-an-address"}, {"InputFieldPassward", "x"}},
         "m_GoAccountLogin/Btn_NormalPlay",
         AccountTips::kEmailInvalid},
        {UI_AccountLoginPanel::AccountLogin,
         {{"InputFieldEmail", kEmail}, {"InputFieldPassward", ""}},
         "m_GoAccountLogin/Btn_NormalPlay",
         AccountTips::kPasswordEmpty},
        {UI_AccountLoginPanel::AccountRegister,
         {{"InputFieldEmail", kEmail},
          {"InputFieldPassward", kPassword},
          {"InputFieldPasswardTwo", "Other-42"}},
         "m_GoAccountRegister/Btn_NormalRegister",
         AccountTips::kPasswordsDiffer},
        {UI_AccountLoginPanel::AccountRegister,
         {{"InputFieldEmail", "ana@example"},
          {"InputFieldPassward", kPassword},
          {"InputFieldPasswardTwo", kPassword}},
         "m_GoAccountRegister/Btn_NormalRegister",
         AccountTips::kEmailInvalid},
        {UI_AccountLoginPanel::AccountForget,
         {{"InputFieldEmail", kEmail},
          {"InputFieldCode", ""},
          {"InputFieldPassward", kPassword},
          {"InputFieldPasswardTwo", kPassword}},
         "m_GoAccountForget/Btn_NormalRegister",
         AccountTips::kCodeEmpty},
        {UI_AccountLoginPanel::AccountForget,
         {{"InputFieldEmail", kEmail},
          {"InputFieldCode", "1234"},
          {"InputFieldPassward", ""},
          {"InputFieldPasswardTwo", ""}},
         "m_GoAccountForget/Btn_NormalRegister",
         AccountTips::kPasswordEmpty},
        {UI_AccountLoginPanel::AccountForget,
         {{"InputFieldEmail", "x@"}},
         "m_GoAccountForget/Btn_SendCode",
         AccountTips::kEmailInvalid},
    };
    const char* pages[] = {"", "m_GoLoginBtns", "m_GoAccountLogin", "m_GoAccountRegister",
                           "m_GoAccountForget"};
    for (const Case& c : cases) {
        OpenPage(c.page);
        for (const auto& [field, text] : c.inputs) Type(std::string(pages[c.page]) + "/" + field, text);
        Tap(c.button);
        EXPECT_TRUE(TipShown(Lang(c.tip))) << c.button << " " << c.tip;
        EXPECT_FALSE(Waiting()) << c.button;
        StepFrames(40);  // the tip goes
    }
    StepFrames(5);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AccountPanels, ARegistrationOpensTheLoginPageFilledWithTheNewAccount) {
    OpenPage(UI_AccountLoginPanel::AccountRegister);
    Type("m_GoAccountRegister/InputFieldEmail", kEmail);
    Type("m_GoAccountRegister/InputFieldPassward", kPassword);
    Type("m_GoAccountRegister/InputFieldPasswardTwo", kPassword);
    Tap("m_GoAccountRegister/Btn_NormalRegister");
    EXPECT_TRUE(Waiting());
    ASSERT_TRUE(StepUntil([&] { return PageShown("m_GoAccountLogin"); }));
    EXPECT_FALSE(Waiting());
    const SeenRequest request = server.Requests().at(0);
    EXPECT_EQ(request.path, "/register");
    EXPECT_EQ(request.params.find("email")->second, kEmail);
    EXPECT_EQ(request.params.find("pass")->second, MD5Tools::MD5String(kPassword));
    EXPECT_EQ(InputText("m_GoAccountLogin/InputFieldEmail"), kEmail);
    EXPECT_EQ(InputText("m_GoAccountLogin/InputFieldPassward"), kPassword);
    EXPECT_EQ(Services::Prefs().GetString("user_email"), kEmail);
    EXPECT_EQ(Services::Credentials().Load("user_word").value_or(""), kPassword);
    EXPECT_FALSE(Services::Prefs().HasKey("user_word"));
}

TEST_F(AccountPanels, AnAccountLoginRemembersTheAccountAndHandsTheTokenOn) {
    LoginSDKManager::SetAccountEmail("old@example.org");
    panel->OnRefreshViewByType(UI_AccountLoginPanel::AccountLogin);
    EXPECT_EQ(InputText("m_GoAccountLogin/InputFieldEmail"), "old@example.org");
    OpenPage(UI_AccountLoginPanel::AccountLogin);
    Type("m_GoAccountLogin/InputFieldEmail", std::string(" ") + kEmail + " ");
    Type("m_GoAccountLogin/InputFieldPassward", kPassword);
    Tap("m_GoAccountLogin/Btn_NormalPlay");
    ASSERT_TRUE(StepUntil([&] { return !server.UserCentreRequests().empty(); }));
    const SeenRequest sdkRequest = server.Requests().at(0);
    EXPECT_EQ(sdkRequest.params.find("email")->second, kEmail);
    EXPECT_EQ(sdkRequest.params.find("pass")->second, MD5Tools::MD5String(kPassword));
    EXPECT_EQ(server.UserCentreRequests()[0].params.find("uid")->second, "sdk-token-9");
    EXPECT_EQ(LoginSDKManager::GetAccountEmail(), kEmail);
    EXPECT_EQ(LoginSDKManager::GetAccountPassWord(), kPassword);
    EXPECT_EQ(LoginSDKManager::GetLastLoginType(), LoginSDKManager::AccountPass);
}

TEST_F(AccountPanels, AServerRefusalShowsItsTextAsATip) {
    server.SetReply("/login", R"({"info":{"result":"2103"}})");
    OpenPage(UI_AccountLoginPanel::AccountLogin);
    Type("m_GoAccountLogin/InputFieldEmail", kEmail);
    Type("m_GoAccountLogin/InputFieldPassward", kPassword);
    Tap("m_GoAccountLogin/Btn_NormalPlay");
    ASSERT_TRUE(StepUntil([&] { return !Waiting(); }));
    EXPECT_TRUE(TipShown(Lang(2103)));
    EXPECT_TRUE(server.UserCentreRequests().empty());
    EXPECT_EQ(LoginSDKManager::GetAccountPassWord(), "");
}

TEST_F(AccountPanels, TheCodeButtonCountsDownFromSixtyAndThenWorksAgain) {
    OpenPage(UI_AccountLoginPanel::AccountForget);
    Type("m_GoAccountForget/InputFieldEmail", kEmail);
    Tap("m_GoAccountForget/Btn_SendCode");
    EXPECT_TRUE(console.Contains("获取验证码"));
    ASSERT_TRUE(StepUntil([&] { return !Waiting(); }));
    EXPECT_TRUE(TipShown(Lang(AccountTips::kCodeSent)));
    const SeenRequest request = server.Requests().at(0);
    EXPECT_EQ(request.path, "/findmypass");
    EXPECT_EQ(request.params.size(), 5u);  // the e-mail and the common four
    Button* send = panelNode->Find("m_GoAccountForget/Btn_SendCode")->GetComponent<Button>();
    EXPECT_FALSE(send->IsInteractable());

    std::vector<std::string> labels;
    for (int frame = 0; frame < 62 * 60; ++frame) {
        StepFrames(1);
        std::string label = LabelText("m_GoAccountForget/Btn_SendCode/m_SendCodeTxt");
        if (labels.empty() || labels.back() != label) labels.push_back(label);
    }
    ASSERT_EQ(labels.size(), 62u);
    for (int i = 0; i <= 60; ++i) EXPECT_EQ(labels[i], std::to_string(60 - i));
    EXPECT_EQ(labels.back(), Lang(AccountTips::kSendCodeLabel));
    EXPECT_TRUE(send->IsInteractable());
    size_t before = server.Requests().size();
    Tap("m_GoAccountForget/Btn_SendCode");
    ASSERT_TRUE(StepUntil([&] { return server.Requests().size() > before && !Waiting(); }));
}

TEST_F(AccountPanels, APasswordResetRemembersTheNewPasswordAndOpensTheLoginPage) {
    RegisterSecret("code-7788");
    OpenPage(UI_AccountLoginPanel::AccountForget);
    Type("m_GoAccountForget/InputFieldEmail", kEmail);
    Type("m_GoAccountForget/InputFieldCode", "code-7788");
    Type("m_GoAccountForget/InputFieldPassward", kPassword);
    Type("m_GoAccountForget/InputFieldPasswardTwo", kPassword);
    Tap("m_GoAccountForget/Btn_NormalRegister");
    ASSERT_TRUE(StepUntil([&] { return PageShown("m_GoAccountLogin"); }));
    EXPECT_TRUE(TipShown(Lang(AccountTips::kPasswordChanged)));
    const SeenRequest request = server.Requests().at(0);
    EXPECT_EQ(request.params.find("code")->second, "code-7788");
    EXPECT_TRUE(console.Contains("code=-masked-"));
    EXPECT_EQ(request.params.find("newpass")->second, MD5Tools::MD5String(kPassword));
    EXPECT_EQ(InputText("m_GoAccountLogin/InputFieldPassward"), kPassword);
}

TEST_F(AccountPanels, FacebookSignInLogsInWithTheHashedUserIdAndRemembersIt) {
    Services::Build().Set("dev_sign_in.enabled", "true");
    Services::Build().Set("dev_sign_in.facebook.user_id", "fb-user-1");
    RegisterSecret("fb-user-1");
    RegisterSecret(MD5Tools::MD5String("fb-user-1"));
    OpenPage(UI_AccountLoginPanel::LoginList);
    Tap("m_GoLoginBtns/Btns/Btn_FBPlay");
    EXPECT_TRUE(TipShown(Lang(AccountTips::kFacebookAccepted)));
    ASSERT_TRUE(StepUntil([&] { return !server.UserCentreRequests().empty(); }));
    EXPECT_EQ(server.Requests().at(0).params.find("fb_sign")->second, MD5Tools::MD5String("fb-user-1"));
    EXPECT_EQ(LoginSDKManager::GetLastToken(), "fb-user-1");
    EXPECT_EQ(LoginSDKManager::GetLastLoginType(), LoginSDKManager::Facebook);
    EXPECT_FALSE(Services::Prefs().HasKey("last_token"));

    // Without a configured account the sign-in fails with its own text.
    Services::Build().Set("dev_sign_in.facebook.user_id", "");
    Tap("m_GoLoginBtns/Btns/Btn_FBPlay");
    EXPECT_TRUE(TipShown("no development facebook account is configured"));

    // A build without the development sign-in (a shipped one) refuses it
    // even with an account configured.
    Services::Build().Set("dev_sign_in.facebook.user_id", "fb-user-1");
    Services::Build().Set("dev_sign_in.enabled", "false");
    Tap("m_GoLoginBtns/Btns/Btn_FBPlay");
    EXPECT_TRUE(TipShown("the development facebook sign-in is off in this build"));
}

TEST_F(AccountPanels, QuickPlayLogsInSilently) {
    OpenPage(UI_AccountLoginPanel::LoginList);
    Tap("m_GoLoginBtns/Btns/Btn_QuickPlay");
    ASSERT_TRUE(StepUntil([&] { return !server.UserCentreRequests().empty(); }));
    EXPECT_EQ(server.Requests().at(0).params.count("user_sign"), 1u);
    EXPECT_EQ(server.UserCentreRequests()[0].params.find("uid")->second, "sdk-token-9");
}

TEST_F(AccountPanels, ABuildThatIsNotAnSdkBuildSendsNothingAfterValidation) {
    Game::Instance()->IsSDK = false;
    OpenPage(UI_AccountLoginPanel::AccountLogin);
    Type("m_GoAccountLogin/InputFieldEmail", kEmail);
    Type("m_GoAccountLogin/InputFieldPassward", kPassword);
    Tap("m_GoAccountLogin/Btn_NormalPlay");
    OpenPage(UI_AccountLoginPanel::AccountRegister);
    Type("m_GoAccountRegister/InputFieldEmail", kEmail);
    Type("m_GoAccountRegister/InputFieldPassward", kPassword);
    Type("m_GoAccountRegister/InputFieldPasswardTwo", kPassword);
    Tap("m_GoAccountRegister/Btn_NormalRegister");
    OpenPage(UI_AccountLoginPanel::AccountForget);
    Type("m_GoAccountForget/InputFieldEmail", kEmail);
    Type("m_GoAccountForget/InputFieldCode", "1");
    Type("m_GoAccountForget/InputFieldPassward", kPassword);
    Type("m_GoAccountForget/InputFieldPasswardTwo", kPassword);
    Tap("m_GoAccountForget/Btn_SendCode");
    Tap("m_GoAccountForget/Btn_NormalRegister");
    OpenPage(UI_AccountLoginPanel::LoginList);
    Services::Build().Set("dev_sign_in.enabled", "true");
    Services::Build().Set("dev_sign_in.facebook.user_id", "fb-user-1");
    Tap("m_GoLoginBtns/Btns/Btn_FBPlay");
    StepFrames(30);
    EXPECT_FALSE(Waiting());
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace cove::test

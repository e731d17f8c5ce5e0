// The login SDK's stand-alone views over the base package's template,
// driven through the UI event system.
#include <gtest/gtest.h>

#include "engine/tween.h"
#include "engine/ui.h"
#include "login/login_sdk_manager.h"
#include "login/sdk_language_manager.h"
#include "login/ui_accept_view.h"
#include "login/ui_binding_view.h"
#include "login/ui_login_sdk.h"
#include "login/ui_xie_yi_view.h"
#include "platform/services.h"
#include "tests/login/secret_scan.h"
#include "tests/login/ui_fixture.h"

namespace cove::test {
namespace {

class UILoginSDKViews : public LoginUiFixture {
protected:
    UILoginSDKViews() {
        root = resources->InstantiateTemplate(engine, "Prefabs/UI_LoginSDK", canvas);
        view = root ? root->GetComponent<UI_LoginSDK>() : nullptr;
    }

    bool Shown(const char* path) const {
        Node* n = root->Find(path);
        return n && n->activeInHierarchy();
    }
    std::string TextAt(const char* path) const {
        Node* n = root->Find(path);
        Text* t = n ? n->GetComponent<Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    // The view's node is gone once the frame that destroyed it has ended.
    bool Disposed() const { return !rootRef.Get(); }

    Node* root = nullptr;
    UI_LoginSDK* view = nullptr;
    Ref<Node> rootRef{root};
};

TEST_F(UILoginSDKViews, StartsWithNothingShownAndTheSdkTextsFilled) {
    ASSERT_NE(view, nullptr);
    rootRef = root;
    for (const char* path :
         {"HintView", "DialogView", "LoadingView", "BindingView", "AcceptView", "XieYiView"})
        EXPECT_FALSE(Shown(path)) << path;
    EXPECT_FALSE(root->GetComponent<Image>()->enabled());  // touch enabled: no blocking background
    EXPECT_EQ(TextAt("DialogView/ConfirmBtn/pretxt183"), "Confirm");
    EXPECT_EQ(TextAt("BindingView/bg/ButtonParent/FbLoginBtn/pretxt186"), "Facebook");
    EXPECT_NE(view->m_BindView.Get(), nullptr);
    EXPECT_NE(view->m_AcceptView.Get(), nullptr);
    EXPECT_NE(view->m_XieYiView.Get(), nullptr);
}

TEST_F(UILoginSDKViews, ATextNodeNamedPretxt161GetsSdkText161) {
    auto tree = CloneTree(*resources->LoadTemplate("Prefabs/UI_LoginSDK"));
    Node* extra = tree->AddChild(Node::CreateDetached("pretxt161"));
    extra->AddComponent<Text>()->text = "placeholder";
    Node* other = tree->AddChild(Node::CreateDetached("pretxt99999"));
    other->AddComponent<Text>()->text = "placeholder";
    other->SetActive(false);
    Node* adopted = engine.Adopt(std::move(tree), canvas);
    EXPECT_EQ(adopted->Find("pretxt161")->GetComponent<Text>()->text, "Signed in");
    // An id the table lacks shows empty text, with the error line.
    EXPECT_EQ(adopted->Find("pretxt99999")->GetComponent<Text>()->text, "");
    EXPECT_TRUE(console.Contains("Login sdk 未找到 ID: 99999 的多语言"));
}

TEST_F(UILoginSDKViews, AcceptingReportsOneAndClosesTheView) {
    rootRef = root;
    int accepted = 0;
    view->ShowAcceptView([&](int value) { accepted = value; });
    EXPECT_TRUE(Shown("AcceptView"));
    EXPECT_TRUE(root->GetComponent<Image>()->enabled());  // touch blocked behind the view
    ASSERT_TRUE(Tap(root, "AcceptView/AcceptBtn"));
    EXPECT_EQ(accepted, 1);
    Frames(1);
    EXPECT_TRUE(Disposed());
}

TEST_F(UILoginSDKViews, TheAcceptanceLinksOpenTheAgreementTexts) {
    UI_AcceptView* accept = view->m_AcceptView.Get();
    auto links = accept->Links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].href, "fuwu");
    EXPECT_EQ(links[1].href, "yinsi");
    EXPECT_EQ(links[1].label, "Terms of Service");

    root->Find("XieYiView/Scroll View/Viewport/Content")->GetComponent<RectTransform>()->anchoredPosition.y =
        400;
    accept->OnLinkClicked("fuwu");
    EXPECT_TRUE(Shown("XieYiView"));
    EXPECT_TRUE(Shown("AcceptView"));
    EXPECT_EQ(TextAt("XieYiView/TitleText"), "Privacy Policy");
    EXPECT_EQ(TextAt("XieYiView/Scroll View/Viewport/Content/Text").rfind("Privacy Policy\n", 0), 0u);
    EXPECT_EQ(root->Find("XieYiView/Scroll View/Viewport/Content")
                  ->GetComponent<RectTransform>()
                  ->anchoredPosition.y,
              0);

    accept->OnLinkClicked("yinsi");
    EXPECT_EQ(TextAt("XieYiView/TitleText"), "Terms of Service");
    EXPECT_EQ(TextAt("XieYiView/Scroll View/Viewport/Content/Text").rfind("Terms of Service\n", 0), 0u);
    ASSERT_TRUE(Tap(root, "XieYiView/CloseBtn"));
    EXPECT_FALSE(Shown("XieYiView"));

    accept->OnLinkClicked("elsewhere");
    EXPECT_FALSE(Shown("XieYiView"));
}

TEST_F(UILoginSDKViews, TheHintRisesFadesAndThenRunsItsAction) {
    view->ShowBindingView(nullptr);
    int done = 0;
    view->ShowTip(
        "hello", [&] { ++done; }, true);
    Node* bg = root->Find("HintView/Bg");
    EXPECT_TRUE(Shown("HintView"));
    EXPECT_FALSE(Shown("BindingView"));  // isActive hides the views
    EXPECT_EQ(TextAt("HintView/Bg/Text"), "hello");
    EXPECT_EQ(bg->localPosition().x, -100);
    EXPECT_EQ(bg->localPosition().y, 0);
    Seconds(1.05);
    EXPECT_NEAR(bg->localPosition().y, 150, 0.01);
    EXPECT_EQ(done, 0);
    Seconds(0.6);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Shown("HintView"));
    EXPECT_EQ(bg->GetComponent<CanvasGroup>()->alpha, 0);
}

TEST_F(UILoginSDKViews, AnAlreadyBoundResultCancelledLeavesTheSignValuesEmpty) {
    rootRef = root;
    for (const char* name : {"fb_sign", "gg_sign", "ap_sign"})
        LoginSDKManager::SetSignValue(name, "old-value");
    view->RequestFinishCallback(10001, 2, 2100);
    EXPECT_TRUE(Shown("DialogView"));
    ASSERT_TRUE(Tap(root, "DialogView/CancelBtn"));
    for (const char* name : {"fb_sign", "gg_sign", "ap_sign"})
        EXPECT_EQ(LoginSDKManager::GetSignValue(name), "") << name;
    EXPECT_FALSE(Shown("DialogView"));
    Frames(1);
    EXPECT_FALSE(Disposed());

    // The close button cancels too.
    LoginSDKManager::SetSignValue("fb_sign", "again");
    view->RequestFinishCallback(10001, 2, 2100);
    ASSERT_TRUE(Tap(root, "DialogView/CloseBtn"));
    EXPECT_EQ(LoginSDKManager::GetSignValue("fb_sign"), "");
}

TEST_F(UILoginSDKViews, AnAlreadyBoundResultConfirmedStoresThePendingValue) {
    struct Case {
        int type;
        const char* sign;
        int bindState;
    };
    for (Case c : {Case{LoginSDKManager::Google, "gg_sign", 4}, Case{LoginSDKManager::Facebook, "fb_sign", 2},
                   Case{LoginSDKManager::Apple, "ap_sign", 8}}) {
        Node* n = resources->InstantiateTemplate(engine, "Prefabs/UI_LoginSDK", canvas);
        Ref<Node> alive(n);
        UI_LoginSDK* v = n->GetComponent<UI_LoginSDK>();
        LoginSDKManager::Instance()->currLoginType = c.type;
        v->m_Token = std::string("pending-") + c.sign;
        RegisterSecret(v->m_Token);
        int bound = 0;
        v->ShowBindingView([&](int value) { bound = value; });
        v->RequestFinishCallback(10004, 2, 2100);
        ASSERT_TRUE(Tap(n, "DialogView/ConfirmBtn"));
        EXPECT_EQ(LoginSDKManager::GetSignValue(c.sign), std::string("pending-") + c.sign);
        EXPECT_FALSE(Services::Prefs().HasKey(c.sign));
        EXPECT_EQ(LoginSDKManager::IsBind(), c.bindState);
        EXPECT_EQ(bound, 2);
        EXPECT_EQ(v->OnBindSuceessToLua, nullptr);
        Frames(1);
        EXPECT_FALSE(alive.Get()) << c.sign;
    }
}

TEST_F(UILoginSDKViews, SuccessfulResultsTipAndCloseOthersOnlyTip) {
    struct Case {
        int pid;
        int result;
        std::string tip;  // empty: no tip
        bool disposes;
        int bound;
    };
    const Case cases[] = {
        {10001, 0, "Signed in", true, 0},
        {10004, 0, "Your account is bound", true, 1},
        {10000, 0, "", false, 0},
        {10001, 2104, "Please try again later.", false, 0},
        {10001, 7, "Something went wrong. Please try again.", false, 0},
    };
    for (const Case& c : cases) {
        Node* n = resources->InstantiateTemplate(engine, "Prefabs/UI_LoginSDK", canvas);
        Ref<Node> alive(n);
        UI_LoginSDK* v = n->GetComponent<UI_LoginSDK>();
        int bound = 0;
        v->OnBindSuceessToLua = [&](int value) { bound = value; };
        v->RequestFinishCallback(c.pid, 2, c.result);
        std::string shownTip =
            n->Find("HintView")->activeSelf() ? n->Find("HintView/Bg/Text")->GetComponent<Text>()->text : "";
        EXPECT_EQ(shownTip, c.tip) << c.pid << " " << c.result;
        EXPECT_EQ(bound, c.bound) << c.pid << " " << c.result;
        Seconds(1.7);
        EXPECT_EQ(!alive.Get(), c.disposes) << c.pid << " " << c.result;
        if (alive.Get()) engine.DestroyImmediate(n);
    }
}

TEST_F(UILoginSDKViews, LoadingAndTouchFollowTheirSwitches) {
    view->ShowLoading(true);
    EXPECT_TRUE(Shown("LoadingView"));
    view->ShowLoading(false);
    EXPECT_FALSE(Shown("LoadingView"));
    view->EnableTouch(false);
    EXPECT_TRUE(root->GetComponent<Image>()->enabled());
    EXPECT_TRUE(root->GetComponent<Image>()->raycastTarget);
    view->EnableTouch(true);
    EXPECT_FALSE(root->GetComponent<Image>()->enabled());
}

using SDKLanguage = LoginUiFixture;

TEST_F(SDKLanguage, ReadsIdsAsTextAndRefusesRepeatsAndMissingFiles) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "LoginLanauge");
    WriteFileBytes(dir / "LoginLanauge" / "a.json",
                   R"([{"id":"12","value":"twelve"},{"id":13,"value":"thirteen"}])");
    WriteFileBytes(dir / "LoginLanauge" / "b.json", R"([{"id":14,"value":"x"},{"id":"12","value":"again"}])");
    Resources own(dir.path());
    engine.SetBuiltinResources(&own);
    SDKLanguageManager::Release();
    SDKLanguageManager* texts = SDKLanguageManager::Instance();
    EXPECT_TRUE(texts->ResoleJson("a"));
    EXPECT_EQ(texts->GetLang(12), "twelve");
    EXPECT_EQ(texts->GetLang(13), "thirteen");
    console.Clear();
    EXPECT_FALSE(texts->ResoleJson("b"));
    EXPECT_TRUE(console.Contains("读取登陆SDK多语言文件失败"));
    EXPECT_EQ(texts->GetLang(12), "twelve");
    EXPECT_FALSE(texts->ResoleJson("missing"));
    EXPECT_EQ(texts->GetLang(4040), "");
    EXPECT_TRUE(console.Contains("Login sdk 未找到 ID: 4040 的多语言"));
    engine.SetBuiltinResources(resources.get());
}

}  // namespace
}  // namespace cove::test

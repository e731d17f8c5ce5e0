#include "login/go_login_list_panel.h"

#include "engine/node.h"
#include "login/account_tips.h"
#include "login/login_sdk_manager.h"
#include "login/login_utility.h"
#include "login/ui_account_login_panel.h"
#include "shell/login_screen.h"

namespace cove {

void GoLoginListPanel::OnInit() {
    Node* page = m_Go.Get();
    if (!page) return;
    if (Node* google = page->Find("Btns/Btn_GooglePlay")) google->SetActive(true);
    if (Node* apple = page->Find("Btns/Btn_ApplePlay")) apple->SetActive(false);
}

void GoLoginListPanel::OnButtonClicked(Node* go) {
    const std::string& name = go->name();
    UI_AccountLoginPanel* panel = uI_AccountLoginPanel.Get();
    if (name == "Btn_QuickPlay") {
        if (LoginScreen* login = Login()) login->AutoLogin();
    } else if (name == "Btn_FBPlay") {
        OnFaceBookSignIn();
    } else if (name == "Btn_NormalPlay") {
        if (panel) panel->OnVisibleViewByType(UI_AccountLoginPanel::AccountLogin);
    } else if (name == "Btn_Close") {
        if (panel) panel->OnVisible(false);
    }
    // "Btn_GooglePlay" and "Btn_ApplePlay" have no action in this build.
}

void GoLoginListPanel::OnFaceBookSignIn() {
    if (!IsSDKBuild()) return;
    Ref<UI_AccountLoginPanel> panel = uI_AccountLoginPanel;
    SocialSignIn::Current().SignIn(SocialProvider::Facebook, [panel](const SocialSignInResult& result) {
        UI_AccountLoginPanel* owner = panel.Get();
        GoPanelBase* self = owner ? owner->Controller(UI_AccountLoginPanel::LoginList) : nullptr;
        if (auto* list = dynamic_cast<GoLoginListPanel*>(self)) list->OnFaceBookSignInResult(result);
    });
}

void GoLoginListPanel::OnFaceBookSignInResult(const SocialSignInResult& result) {
    if (result.code != 0) {
        TipText(result.message);
        return;
    }
    Tip(AccountTips::kFacebookAccepted);
    SocialLogin(LoginSDKManager::Facebook, "fb_sign", LoginUtility::MD5String(result.userId), result.userId);
}

void GoLoginListPanel::OnGoogleSignInResult(const SocialSignInResult& result) {
    if (result.code != 0) {
        TipText(result.message);
        return;
    }
    SocialLogin(LoginSDKManager::Google, "gg_sign", LoginUtility::MD5String(result.token), result.token);
}

void GoLoginListPanel::SocialLogin(int loginType, const char* signKey, const std::string& signValue,
                                   const std::string& remembered) {
    LoginSDKManager* sdk = LoginSDKManager::Instance();
    if (!sdk) return;
    SetWaiting(true);
    sdk->currLoginType = loginType;
    Ref<UI_AccountLoginPanel> panel = uI_AccountLoginPanel;
    sdk->LoginWithParams(
        {{signKey, signValue}}, [panel, loginType, remembered](int code, int, const std::string& text) {
            UI_AccountLoginPanel* owner = panel.Get();
            GoPanelBase* self = owner ? owner->Controller(UI_AccountLoginPanel::LoginList) : nullptr;
            auto* list = dynamic_cast<GoLoginListPanel*>(self);
            if (!list) return;
            list->SetWaiting(false);
            if (code != 0) {
                list->TipText(text);
                return;
            }
            LoginSDKManager::SetLastToken(remembered);
            LoginSDKManager::SetLastLoginType(loginType);
            if (LoginScreen* login = list->Login()) login->SendTokenToServer(text, 0);
        });
}

}  // namespace cove

#include "login/go_account_login_panel.h"

#include "engine/node.h"
#include "engine/ui.h"
#include "login/account_tips.h"
#include "login/login_sdk_manager.h"
#include "login/login_utility.h"
#include "login/ui_account_login_panel.h"
#include "shell/login_screen.h"

namespace cove {

void GoAccountLoginPanel::OnInit() {
    InputFieldEmail = FindInput("InputFieldEmail");
    InputFieldPassward = FindInput("InputFieldPassward");
    OnRefresh();
}

void GoAccountLoginPanel::OnRefresh() {
    if (InputField* email = InputFieldEmail.Get()) email->SetText(LoginSDKManager::GetAccountEmail());
    if (InputField* pass = InputFieldPassward.Get()) pass->SetText(LoginSDKManager::GetAccountPassWord());
}

void GoAccountLoginPanel::OnButtonClicked(Node* go) {
    const std::string& name = go->name();
    UI_AccountLoginPanel* panel = uI_AccountLoginPanel.Get();
    if (name == "Btn_NormalPlay") {
        OnLogin();
    } else if (!panel) {
        return;
    } else if (name == "Btn_ForgetPassWord") {
        panel->OnVisibleViewByType(UI_AccountLoginPanel::AccountForget);
    } else if (name == "Btn_Register") {
        panel->OnVisibleViewByType(UI_AccountLoginPanel::AccountRegister);
    } else if (name == "Btn_Close") {
        panel->OnVisibleViewByType(UI_AccountLoginPanel::LoginList);
    }
}

void GoAccountLoginPanel::OnLogin() {
    const std::string email = Trimmed(InputFieldEmail.Get());
    const std::string password = TextOf(InputFieldPassward.Get());
    if (!LoginSDKManager::IsEmail(email)) return Tip(AccountTips::kEmailInvalid);
    if (password.empty()) return Tip(AccountTips::kPasswordEmpty);
    LoginSDKManager* sdk = LoginSDKManager::Instance();
    if (!IsSDKBuild() || !sdk) return;
    SetWaiting(true);
    sdk->currLoginType = LoginSDKManager::AccountPass;
    Ref<UI_AccountLoginPanel> panel = uI_AccountLoginPanel;
    sdk->LoginWithParams({{"email", email}, {"pass", LoginUtility::MD5String(password)}},
                         [panel, email, password](int code, int, const std::string& text) {
                             UI_AccountLoginPanel* owner = panel.Get();
                             GoPanelBase* self =
                                 owner ? owner->Controller(UI_AccountLoginPanel::AccountLogin) : nullptr;
                             auto* page = dynamic_cast<GoAccountLoginPanel*>(self);
                             if (!page) return;
                             page->SetWaiting(false);
                             if (code != 0) return page->TipText(text);
                             LoginSDKManager::SetAccountEmail(email);
                             LoginSDKManager::SetAccountPassWord(password);
                             LoginSDKManager::SetLastLoginType(LoginSDKManager::AccountPass);
                             if (LoginScreen* login = page->Login()) login->SendTokenToServer(text, 0);
                         });
}

}  // namespace cove

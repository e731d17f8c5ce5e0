#include "login/go_account_register_panel.h"

#include "engine/node.h"
#include "engine/ui.h"
#include "login/account_tips.h"
#include "login/login_sdk_manager.h"
#include "login/login_utility.h"
#include "login/ui_account_login_panel.h"

namespace cove {

void GoAccountRegisterPanel::OnInit() {
    InputFieldEmail = FindInput("InputFieldEmail");
    InputFieldPassward = FindInput("InputFieldPassward");
    InputFieldPasswardTwo = FindInput("InputFieldPasswardTwo");
    for (InputField* input : {InputFieldEmail.Get(), InputFieldPassward.Get(), InputFieldPasswardTwo.Get()})
        if (input) input->SetText("");
}

void GoAccountRegisterPanel::OnButtonClicked(Node* go) {
    const std::string& name = go->name();
    if (name == "Btn_NormalRegister") {
        OnRegister();
    } else if (name == "Btn_Close") {
        if (UI_AccountLoginPanel* panel = uI_AccountLoginPanel.Get())
            panel->OnVisibleViewByType(UI_AccountLoginPanel::AccountLogin);
    }
}

void GoAccountRegisterPanel::OnRegister() {
    const std::string email = Trimmed(InputFieldEmail.Get());
    const std::string password = TextOf(InputFieldPassward.Get());
    if (!LoginSDKManager::IsEmail(email)) return Tip(AccountTips::kEmailInvalid);
    if (password.empty()) return Tip(AccountTips::kPasswordEmpty);
    if (TextOf(InputFieldPasswardTwo.Get()) != password) return Tip(AccountTips::kPasswordsDiffer);
    LoginSDKManager* sdk = LoginSDKManager::Instance();
    if (!IsSDKBuild() || !sdk) return;
    SetWaiting(true);
    Ref<UI_AccountLoginPanel> panel = uI_AccountLoginPanel;
    sdk->RegisterWithParams(
        {{"email", email}, {"pass", LoginUtility::MD5String(password)}},
        [panel, email, password](int code, int, const std::string& text) {
            UI_AccountLoginPanel* owner = panel.Get();
            auto* page = dynamic_cast<GoAccountRegisterPanel*>(
                owner ? owner->Controller(UI_AccountLoginPanel::AccountRegister) : nullptr);
            if (!page) return;
            page->SetWaiting(false);
            if (code != 0) return page->TipText(text);
            LoginSDKManager::SetAccountEmail(email);
            LoginSDKManager::SetAccountPassWord(password);
            owner->OnVisibleViewByType(UI_AccountLoginPanel::AccountLogin);
            owner->OnRefreshViewByType(UI_AccountLoginPanel::AccountLogin);
        });
}

}  // namespace cove

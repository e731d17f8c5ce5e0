#include "login/go_account_forget_panel.h"

#include <cmath>

#include "assets/language_manager.h"
#include "base/console.h"
#include "engine/node.h"
#include "engine/ui.h"
#include "login/account_tips.h"
#include "login/login_sdk_manager.h"
#include "login/login_utility.h"
#include "login/ui_account_login_panel.h"

namespace cove {
namespace {

GoAccountForgetPanel* PageOf(const Ref<UI_AccountLoginPanel>& panel) {
    UI_AccountLoginPanel* owner = panel.Get();
    return dynamic_cast<GoAccountForgetPanel*>(owner ? owner->Controller(UI_AccountLoginPanel::AccountForget)
                                                     : nullptr);
}

}  // namespace

void GoAccountForgetPanel::OnInit() {
    InputFieldEmail = FindInput("InputFieldEmail");
    InputFieldCode = FindInput("InputFieldCode");
    InputFieldPassward = FindInput("InputFieldPassward");
    InputFieldPasswardTwo = FindInput("InputFieldPasswardTwo");
    Node* page = m_Go.Get();
    if (Node* send = page ? page->Find("Btn_SendCode") : nullptr) Btn_SendCode = send->GetComponent<Button>();
    if (Node* label = page ? page->Find("Btn_SendCode/m_SendCodeTxt") : nullptr)
        m_SendCodeTxt = label->GetComponent<Text>();
    for (InputField* input : {InputFieldEmail.Get(), InputFieldPassward.Get(), InputFieldPasswardTwo.Get()})
        if (input) input->SetText("");
    SetSendCodeLabel();
}

void GoAccountForgetPanel::SetSendCodeLabel() {
    if (Text* label = m_SendCodeTxt.Get())
        label->text = LanguageManager::Instance()->GetLang(AccountTips::kSendCodeLabel);
}

void GoAccountForgetPanel::OnButtonClicked(Node* go) {
    const std::string& name = go->name();
    if (name == "Btn_NormalRegister") {
        OnForgetPassword();
    } else if (name == "Btn_SendCode") {
        OnGetMsgCode();
    } else if (name == "Btn_Close") {
        if (UI_AccountLoginPanel* panel = uI_AccountLoginPanel.Get())
            panel->OnVisibleViewByType(UI_AccountLoginPanel::AccountLogin);
    }
}

void GoAccountForgetPanel::OnGetMsgCode() {
    Console::Log("获取验证码");
    const std::string email = Trimmed(InputFieldEmail.Get());
    if (!LoginSDKManager::IsEmail(email)) return Tip(AccountTips::kEmailInvalid);
    LoginSDKManager* sdk = LoginSDKManager::Instance();
    if (!IsSDKBuild() || !sdk) return;
    SetWaiting(true);
    Ref<UI_AccountLoginPanel> panel = uI_AccountLoginPanel;
    sdk->FindPassWithParams({{"email", email}}, [panel](int code, int, const std::string& text) {
        GoAccountForgetPanel* page = PageOf(panel);
        if (!page) return;
        page->SetWaiting(false);
        if (code != 0) return page->TipText(text);
        page->OnCodeSent();
    });
}

void GoAccountForgetPanel::OnCodeSent() {
    Tip(AccountTips::kCodeSent);
    if (Button* send = Btn_SendCode.Get()) send->interactable = false;
    m_Ticker = SUB_TIME;
    isUpdateTxt = true;
}

void GoAccountForgetPanel::OnUpdate(float dt) {
    if (!isUpdateTxt) return;
    if (m_Ticker >= 0) {
        m_Ticker -= dt;
        if (Text* label = m_SendCodeTxt.Get())
            label->text = std::to_string(std::max(0, static_cast<int>(std::ceil(m_Ticker))));
        return;
    }
    isUpdateTxt = false;
    SetSendCodeLabel();
    if (Button* send = Btn_SendCode.Get()) send->interactable = true;
}

void GoAccountForgetPanel::OnForgetPassword() {
    const std::string email = Trimmed(InputFieldEmail.Get());
    const std::string password = TextOf(InputFieldPassward.Get());
    const std::string code = Trimmed(InputFieldCode.Get());
    if (!LoginSDKManager::IsEmail(email)) return Tip(AccountTips::kEmailInvalid);
    if (password.empty()) return Tip(AccountTips::kPasswordEmpty);
    if (code.empty()) return Tip(AccountTips::kCodeEmpty);
    if (TextOf(InputFieldPasswardTwo.Get()) != password) return Tip(AccountTips::kPasswordsDiffer);
    LoginSDKManager* sdk = LoginSDKManager::Instance();
    if (!IsSDKBuild() || !sdk) return;
    SetWaiting(true);
    Ref<UI_AccountLoginPanel> panel = uI_AccountLoginPanel;
    sdk->FindPassWithParams(
        {{"email", email}, {"code", code}, {"newpass", LoginUtility::MD5String(password)}},
        [panel, email, password](int result, int, const std::string& text) {
            GoAccountForgetPanel* page = PageOf(panel);
            if (!page) return;
            page->SetWaiting(false);
            if (result != 0) return page->TipText(text);
            LoginSDKManager::SetAccountEmail(email);
            LoginSDKManager::SetAccountPassWord(password);
            UI_AccountLoginPanel* owner = panel.Get();
            owner->OnVisibleViewByType(UI_AccountLoginPanel::AccountLogin);
            owner->OnRefreshViewByType(UI_AccountLoginPanel::AccountLogin);
            page->Tip(AccountTips::kPasswordChanged);
        });
}

}  // namespace cove

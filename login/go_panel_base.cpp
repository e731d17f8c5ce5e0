#include "login/go_panel_base.h"

#include "assets/language_manager.h"
#include "engine/node.h"
#include "engine/ui.h"
#include "login/ui_account_login_panel.h"
#include "shell/login_screen.h"
#include "shell/shell.h"

namespace cove {

void GoPanelBase::OnCreate(UI_AccountLoginPanel* loginPanel, Node* obj) {
    uI_AccountLoginPanel = loginPanel;
    m_Go = obj;
    if (!obj) return;
    Ref<UI_AccountLoginPanel> panel(loginPanel);
    Node* page = obj;
    for (Button* button : obj->GetComponentsInChildren<Button>(true)) {
        Ref<Node> pressed(button->node());
        Ref<Node> pageRef(page);
        button->onClick.RemoveAllListeners();
        // The panel owns the controllers: a click after it has gone does nothing.
        button->onClick.AddListener([panel, pageRef, pressed] {
            UI_AccountLoginPanel* owner = panel.Get();
            if (!owner || !pressed.Get()) return;
            if (GoPanelBase* controller = owner->ControllerOf(pageRef.Get()))
                controller->OnButtonClicked(pressed.Get());
        });
    }
    OnInit();
}

LoginScreen* GoPanelBase::Login() const {
    UI_AccountLoginPanel* panel = uI_AccountLoginPanel.Get();
    return panel ? panel->m_RefUILogin.Get() : nullptr;
}

void GoPanelBase::Tip(int langId) const {
    TipText(LanguageManager::Instance()->GetLang(langId));
}

void GoPanelBase::TipText(const std::string& text) const {
    if (LoginScreen* login = Login()) login->OnTipMessage(text);
}

void GoPanelBase::SetWaiting(bool on) const {
    if (LoginScreen* login = Login()) login->SetWaitingUI(on);
}

bool GoPanelBase::IsSDKBuild() {
    Shell* shell = CurrentShell();
    return shell && shell->SdkLogin();
}

InputField* GoPanelBase::FindInput(const char* path) const {
    Node* page = m_Go.Get();
    Node* found = page ? page->Find(path) : nullptr;
    return found ? found->GetComponent<InputField>() : nullptr;
}

std::string GoPanelBase::TextOf(const InputField* input) {
    return input ? input->text() : std::string();
}

std::string GoPanelBase::Trimmed(const InputField* input) {
    std::string text = TextOf(input);
    const char* spaces = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

}  // namespace cove

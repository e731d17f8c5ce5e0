#include "login/ui_account_login_panel.h"

#include "engine/node.h"
#include "login/go_account_forget_panel.h"
#include "login/go_account_login_panel.h"
#include "login/go_account_register_panel.h"
#include "login/go_login_list_panel.h"
#include "shell/login_screen.h"

namespace cove {

COVE_REGISTER_COMPONENT(UI_AccountLoginPanel) {
    type.Field("m_Type", &UI_AccountLoginPanel::m_Type)
        .Field("m_RefUILogin", &UI_AccountLoginPanel::m_RefUILogin)
        .Field("m_GoLoginBtns", &UI_AccountLoginPanel::m_GoLoginBtns)
        .Field("m_GoAccountLogin", &UI_AccountLoginPanel::m_GoAccountLogin)
        .Field("m_GoAccountRegister", &UI_AccountLoginPanel::m_GoAccountRegister)
        .Field("m_GoAccountForget", &UI_AccountLoginPanel::m_GoAccountForget);
}

void UI_AccountLoginPanel::Awake() {
    m_DicPanels = {{LoginList, m_GoLoginBtns},
                   {AccountLogin, m_GoAccountLogin},
                   {AccountRegister, m_GoAccountRegister},
                   {AccountForget, m_GoAccountForget}};
    m_DIcPanelBases.clear();
    m_DIcPanelBases[LoginList] = std::make_unique<GoLoginListPanel>();
    m_DIcPanelBases[AccountLogin] = std::make_unique<GoAccountLoginPanel>();
    m_DIcPanelBases[AccountRegister] = std::make_unique<GoAccountRegisterPanel>();
    m_DIcPanelBases[AccountForget] = std::make_unique<GoAccountForgetPanel>(kSendCodeSeconds);
    for (auto& [type, controller] : m_DIcPanelBases) controller->OnCreate(this, m_DicPanels[type].Get());
    OnVisible(false);
}

void UI_AccountLoginPanel::OnVisible(bool bVisible) {
    node()->SetActive(bVisible);
}

void UI_AccountLoginPanel::OnVisibleViewByType(int aC_PANEL_TYPE) {
    for (auto& [type, page] : m_DicPanels)
        if (Node* n = page.Get()) n->SetActive(false);
    auto it = m_DicPanels.find(aC_PANEL_TYPE);
    if (it != m_DicPanels.end())
        if (Node* n = it->second.Get()) n->SetActive(true);
}

void UI_AccountLoginPanel::OnRefreshViewByType(int aC_PANEL_TYPE) {
    if (GoPanelBase* controller = Controller(aC_PANEL_TYPE)) controller->OnRefresh();
}

void UI_AccountLoginPanel::OnUpdate(float dt) {
    for (auto& [type, controller] : m_DIcPanelBases) controller->OnUpdate(dt);
}

GoPanelBase* UI_AccountLoginPanel::Controller(int type) const {
    auto it = m_DIcPanelBases.find(type);
    return it == m_DIcPanelBases.end() ? nullptr : it->second.get();
}

GoPanelBase* UI_AccountLoginPanel::ControllerOf(const Node* page) const {
    if (!page) return nullptr;
    for (auto& [type, controller] : m_DIcPanelBases)
        if (controller->m_Go.Get() == page) return controller.get();
    return nullptr;
}

}  // namespace cove

#pragma once
// The login screen's account panel: four switchable pages (the login
// buttons, e-mail login, registration, password recovery), each driven by a
// controller (GoPanelBase). Hidden once created; the login screen shows it,
// ticks it every frame and receives its tips, waiting indicator and tokens.
#include <map>
#include <memory>

#include "engine/component.h"
#include "engine/reflection.h"
#include "login/go_panel_base.h"
#include "shell/login_screen.h"

namespace cove {


class UI_AccountLoginPanel : public Component {
    COVE_COMPONENT(UI_AccountLoginPanel)

public:
    enum AC_PANEL_TYPE : int {
        NONE = 0,
        LoginList = 1,
        AccountLogin = 2,
        AccountRegister = 3,
        AccountForget = 4
    };
    static constexpr float kSendCodeSeconds = 60;

    void OnVisible(bool bVisible);
    void OnVisibleViewByType(int aC_PANEL_TYPE);
    void OnRefreshViewByType(int aC_PANEL_TYPE);
    void OnUpdate(float dt);

    // The controller of a page node; nullptr for other nodes.
    GoPanelBase* ControllerOf(const Node* page) const;
    GoPanelBase* Controller(int type) const;

    int m_Type = 1;  // not read
    std::map<int, Ref<Node>> m_DicPanels;
    // kept: scripts and templates name the map this way
    std::map<int, std::unique_ptr<GoPanelBase>> m_DIcPanelBases;
    // The login screen (shell/login_screen.h).
    Ref<LoginScreen> m_RefUILogin;
    Ref<Node> m_GoLoginBtns;
    Ref<Node> m_GoAccountLogin;
    Ref<Node> m_GoAccountRegister;
    Ref<Node> m_GoAccountForget;

protected:
    void Awake() override;
};

}  // namespace cove

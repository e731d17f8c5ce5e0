#include "login/login_shell_hooks.h"

#include "engine/node.h"
#include "login/fb_manager.h"
#include "login/login_sdk_manager.h"
#include "login/sdk_manager.h"
#include "login/ui_account_login_panel.h"
#include "startup/shell_hooks.h"
#include "startup/ui_login.h"

namespace cove {
namespace {

UI_AccountLoginPanel* PanelOn(Node* panel) {
    return panel ? panel->GetComponent<UI_AccountLoginPanel>() : nullptr;
}

}  // namespace

void InstallLoginShellHooks() {
    ShellHooks& hooks = GetShellHooks();
    hooks.autoLogin = [](LoginSdkResult handler) {
        LoginSDKManager* sdk = LoginSDKManager::Instance();
        if (!sdk) {
            if (handler) handler(-1, LoginSDKManager::kTransportFailure, "no login SDK");
            return;
        }
        sdk->AutoLogin(std::move(handler));
    };
    hooks.attachAccountPanel = [](Node* panel, Component* uiLogin) {
        if (UI_AccountLoginPanel* account = PanelOn(panel))
            account->m_RefUILogin = dynamic_cast<UILogin*>(uiLogin);
    };
    hooks.updateAccountPanel = [](Node* panel, float deltaTime) {
        if (UI_AccountLoginPanel* account = PanelOn(panel)) account->OnUpdate(deltaTime);
    };
    hooks.initSdk = [] { SdkManager::Instance()->InitSdk(); };
    hooks.initSocialSdk = [] { FBManager().Initialize(); };
    hooks.showAccountLoginList = [](Node* panel) {
        if (UI_AccountLoginPanel* account = PanelOn(panel)) {
            account->OnVisible(true);
            account->OnVisibleViewByType(UI_AccountLoginPanel::LoginList);
        }
    };
}

}  // namespace cove

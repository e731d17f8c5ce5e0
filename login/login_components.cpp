#include "login/login_components.h"

#include "engine/reflection.h"
#include "login/login_net_http.h"
#include "login/login_sdk_manager.h"
#include "login/ui_accept_view.h"
#include "login/ui_account_login_panel.h"
#include "login/ui_binding_view.h"
#include "login/ui_login_sdk.h"
#include "login/ui_xie_yi_view.h"

namespace cove {

void RegisterLoginComponents() {
    RegisterComponentTypes<LoginNet_Http, LoginSDKManager, UI_AcceptView, UI_AccountLoginPanel, UI_BindingView, UI_LoginSDK, UI_XieYiView>();
}

}  // namespace cove

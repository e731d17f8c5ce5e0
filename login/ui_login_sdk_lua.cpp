// The login SDK's views and texts for scripts:
//   local view = node:GetComponent("UI_LoginSDK")
//   view:ShowAcceptView(function(accepted) end)
//   view:ShowTip(SDKLanguageManager.Instance:GetLang(161), function() end, true)
#include "engine/lua_engine.h"
#include "login/sdk_language_manager.h"
#include "login/ui_login_sdk.h"
#include "bridge/lua_bind.h"

namespace cove::login_detail {

void BindLoginViews(lua_State* L) {
    using Action = std::function<void()>;
    using IntAction = std::function<void(int)>;
    lua::BindComponentType<UI_LoginSDK>("UI_LoginSDK");
    lua::Class<UI_LoginSDK>(L, "UI_LoginSDK")
        .Base<Component>()
        .Field("OnBindSuceessToLua", &UI_LoginSDK::OnBindSuceessToLua)
        .Field("m_Token", &UI_LoginSDK::m_Token)
        .Method("EnableTouch", &UI_LoginSDK::EnableTouch)
        .Method(
            "ShowUIComponent",
            [](UI_LoginSDK& v, int type) { v.ShowUIComponent(static_cast<UI_LoginSDK::PanelType>(type)); })
        .Method("ShowBindingView", [](UI_LoginSDK& v, IntAction cb) { v.ShowBindingView(std::move(cb)); })
        .Method("ShowAcceptView", [](UI_LoginSDK& v, IntAction cb) { v.ShowAcceptView(std::move(cb)); })
        .Method("ShowXieYiView", &UI_LoginSDK::ShowXieYiView)
        .Method("ShowLoading", &UI_LoginSDK::ShowLoading)
        .Method("ShowDialogView",
                [](UI_LoginSDK& v, Action confirm, Action cancel) {
                    v.ShowDialogView(std::move(confirm), std::move(cancel));
                })
        .Method("DisposeView", &UI_LoginSDK::DisposeView)
        .Method("ShowTip", [](UI_LoginSDK& v, std::string text, Action action,
                              bool isActive) { v.ShowTip(text, std::move(action), isActive); })
        .Method("RequestFinishCallback", &UI_LoginSDK::RequestFinishCallback);

    lua::Class<SDKLanguageManager>(L, "SDKLanguageManager")
        .Singleton([] { return SDKLanguageManager::Instance(); })
        .Method("InitLanguage", [](SDKLanguageManager& m) { return m.InitLanguage(); })
        .Method("ResoleJson", [](SDKLanguageManager& m, std::string file) { return m.ResoleJson(file); })
        .Method("GetLang", [](SDKLanguageManager& m, int id) { return m.GetLang(id); })
        .Method("GetLanguage", [](SDKLanguageManager& m) { return m.GetLanguage(); });
}

}  // namespace cove::login_detail

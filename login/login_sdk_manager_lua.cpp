// The login SDK for scripts:
//   LoginSDKManager.Instance:LoginWithParams({email = e, pass = p}, function(code, value, text) end)
//   LoginSDKManager.Instance:AutoLogin(function(code, value, text) end)
//   LoginSDKManager.IsEmail(text), LoginSDKManager.GetAccountEmail(), ...
//   LoginUtility.MD5String(text), LoginUtility.GetTimeStamp(), ...
// Parameter maps are tables of strings (an OrderedMap keeps their order).
#include <rapidjson/document.h>

#include "bridge/lua_bind.h"
#include "engine/lua_engine.h"
#include "login/login_net_http.h"
#include "login/login_sdk_manager.h"
#include "login/login_utility.h"

namespace cove {
namespace login_detail {
void BindLoginViews(lua_State* L);
void BindPlatformBridge(lua_State* L);
}  // namespace login_detail

namespace {

using LuaParams = net::ParamMap;
using Result = LoginSDKManager::ResultCallback;

// A class-level operation with one argument that scripts may also call on
// the instance (LoginSDKManager.IsEmail(t) or LoginSDKManager.Instance:IsEmail(t)):
// the getters ignore a leading instance anyway, these must skip it.
template <typename V, typename F>
void OnClassOrInstance(lua::Class<LoginSDKManager>& sdk, const char* name, F fn) {
    sdk.Overloads(name, lua::Overload([fn](LoginSDKManager&, V v) { return fn(std::move(v)); }),
                  lua::Overload([fn](V v) { return fn(std::move(v)); }));
}

void BindManager(lua_State* L) {
    lua::BindComponentType<LoginSDKManager>("LoginSDKManager");
    auto sdk = lua::Class<LoginSDKManager>(L, "LoginSDKManager");
    sdk.Base<Component>()
        .Singleton([] { return LoginSDKManager::Instance(); })
        .Field("URL_HEAD", &LoginSDKManager::URL_HEAD)
        .Field("SDK_Channel", &LoginSDKManager::SDK_Channel)
        .Field("SDK_VERSION", &LoginSDKManager::SDK_VERSION)
        .Field("WebClientId", &LoginSDKManager::WebClientId)
        .Field("LOGIN_TOKEN", &LoginSDKManager::LOGIN_TOKEN)
        .Field("currLoginType", &LoginSDKManager::currLoginType)
        .Field("m_Token", &LoginSDKManager::m_Token)
        .Field("OnLoginSuccessToLua", &LoginSDKManager::OnLoginSuccessToLua)
        .Constant("ISBIND", std::string(LoginSDKManager::ISBIND))
        .Method("InitHttp", &LoginSDKManager::InitHttp)
        .Method("AutoLogin", [](LoginSDKManager& m, Result cb) { m.AutoLogin(std::move(cb)); })
        .Method("LoginWithParams", [](LoginSDKManager& m, LuaParams p,
                                      Result cb) { m.LoginWithParams(std::move(p), std::move(cb)); })
        .Method("RegisterWithParams", [](LoginSDKManager& m, LuaParams p,
                                         Result cb) { m.RegisterWithParams(std::move(p), std::move(cb)); })
        .Method("FindPassWithParams", [](LoginSDKManager& m, LuaParams p,
                                         Result cb) { m.FindPassWithParams(std::move(p), std::move(cb)); })
        .Method("BindAccountWithParams",
                [](LoginSDKManager& m, LuaParams p, Result cb) {
                    m.BindAccountWithParams(std::move(p), std::move(cb));
                })
        .Method("RequestCallback", [](LoginSDKManager& m, int state, int64_t pid, std::string result,
                                      int ext) { m.RequestCallback(state, pid, result, ext); })
        // The reply's "data" as JSON text.
        .Method("ParseData",
                [](LoginSDKManager& m, int64_t pid, std::string data, int ext) {
                    rapidjson::Document doc;
                    doc.Parse<rapidjson::kParseIterativeFlag>(data.data(), data.size());
                    if (doc.HasParseError()) doc.SetNull();
                    m.ParseData(pid, doc, ext);
                })
        .Method("GetWebClientID", &LoginSDKManager::GetWebClientID)
        .Static("IsBind", [] { return LoginSDKManager::IsBind(); })
        .Static("GetLastToken", [] { return LoginSDKManager::GetLastToken(); })
        .Static("GetAccountEmail", [] { return LoginSDKManager::GetAccountEmail(); })
        .Static("GetAccountPassWord", [] { return LoginSDKManager::GetAccountPassWord(); })
        .Static("GetLastLoginType", [] { return LoginSDKManager::GetLastLoginType(); })
        .Enum<int>("LoginType", {{"None", LoginSDKManager::None},
                                 {"Guest", LoginSDKManager::Guest},
                                 {"Google", LoginSDKManager::Google},
                                 {"Facebook", LoginSDKManager::Facebook},
                                 {"Apple", LoginSDKManager::Apple},
                                 {"AccountPass", LoginSDKManager::AccountPass}})
        .Enum<int>("PanelType", {{"None", 0}, {"Binding", 1}, {"Accept", 2}, {"XieYi", 3}, {"Tip", 4}});
    OnClassOrInstance<std::string>(sdk, "IsEmail", [](std::string t) { return LoginSDKManager::IsEmail(t); });
    OnClassOrInstance<std::string>(sdk, "SetLastToken",
                                   [](std::string v) { LoginSDKManager::SetLastToken(v); });
    OnClassOrInstance<std::string>(sdk, "SetAccountEmail",
                                   [](std::string v) { LoginSDKManager::SetAccountEmail(v); });
    OnClassOrInstance<std::string>(sdk, "SetAccountPassWord",
                                   [](std::string v) { LoginSDKManager::SetAccountPassWord(v); });
    OnClassOrInstance<int>(sdk, "SetLastLoginType", [](int v) { LoginSDKManager::SetLastLoginType(v); });
}

void BindNet(lua_State* L) {
    lua::BindComponentType<LoginNet_Http>("LoginNet_Http");
    auto http = lua::Class<LoginNet_Http>(L, "LoginNet_Http");
    http.Base<Component>()
        .Singleton([] { return LoginNet_Http::Instance(); })
        .Field("pid", &LoginNet_Http::pid)
        .Field("ext", &LoginNet_Http::ext)
        .Method(
            "SendToSDK",
            [](LoginNet_Http& h, int url, std::optional<LuaParams> p, LoginNet_Http::Callback cb, int ext) {
                std::optional<net::ParamMap> params;
                if (p) params = std::move(*p);
                h.SendToSDK(url, std::move(params), std::move(cb), ext);
            })
        .Method("HttpResponse", &LoginNet_Http::HttpResponse)
        .Method("Start_Invoke",
                [](LoginNet_Http& h, double delay, std::function<void()> action) {
                    h.Start_Invoke(delay, std::move(action));
                })
        .Enum<int>("UrlID", {{"register", LoginNet_Http::register_},
                             {"login", LoginNet_Http::login},
                             {"resetpass", LoginNet_Http::resetpass},
                             {"findmypass", LoginNet_Http::findmypass},
                             {"binding", LoginNet_Http::binding}});
}

void BindUtility(lua_State* L) {
    struct LoginUtilityTag {};
    auto util = lua::Class<LoginUtilityTag>(L, "LoginUtility");
    util.Constant("DEF_STR_PACKAGE_BRIGE", std::string(LoginUtility::DEF_STR_PACKAGE_BRIGE))
        .Static("GetPacketSign",
                [](LuaParams p, std::string key) { return LoginUtility::GetPacketSign(std::move(p), key); })
        .Static("SortNetData", [](LuaParams p) { return LoginUtility::SortNetData(std::move(p)); })
        .Static("TranslateData",
                [](std::optional<LuaParams> p) -> std::optional<std::string> {
                    if (!p) return std::nullopt;
                    return LoginUtility::TranslateData(std::move(*p));
                })
        .Static("NetMD5", [](std::string s) { return LoginUtility::NetMD5(s); })
        .Static("MD5String", [](std::string s) { return LoginUtility::MD5String(s); })
        .Static("MD5FromFile", [](std::string s) { return LoginUtility::MD5FromFile(s); })
        .Static("GetTimeStamp", [] { return LoginUtility::GetTimeStamp(); })
        .Static("GetDeviceUID", [] { return LoginUtility::GetDeviceUID(); })
        .Static("Platform_GetDeviceUID", [] { return LoginUtility::Platform_GetDeviceUID(); })
        .Static("Platform_GetOsVersion", [] { return LoginUtility::Platform_GetOsVersion(); })
        .Static("GetOSVer", [] { return LoginUtility::GetOSVer(); })
        .Static("GetAdvertisingID", [] { return LoginUtility::GetAdvertisingID(); })
        .Static("InputGuideInfo", [](std::string uid) { LoginUtility::InputGuideInfo(uid); })
        .Static("StringFormatDic", [](std::string text) { return LoginUtility::StringFormatDic(text); })
        .Static("EscapeStr", [](std::string text) { return LoginUtility::EscapeStr(text); })
        .Static("EmailIsMatch", [](std::string text) { return LoginUtility::EmailIsMatch(text); });
}

}  // namespace

void RegisterLoginBindings(lua_State* L) {
    BindManager(L);
    BindNet(L);
    BindUtility(L);
    login_detail::BindLoginViews(L);
    login_detail::BindPlatformBridge(L);
}

}  // namespace cove

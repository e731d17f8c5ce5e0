#pragma once
// The login SDK: account operations against the login SDK server (device
// and social sign-in, e-mail accounts, recovery, binding), the remembered
// credentials, reply parsing and the one result callback.
//
// The server is entry "1" of the game URL table: the manager reads it when it
// wakes and whenever the entry is replaced, through InitHttp. One request is in flight at a time:
// OnLoginSuccessToLua holds the callback of the latest one, and each result is delivered once.
//
// Remembered values: the password ("user_word"), the social sign-in value
// ("last_token") and the sign values ("gg_sign", "fb_sign", "ap_sign") live in
// the platform's credential store; "user_email", "login_type" and "LM_ISBIND"
// in the preferences store. None of them is ever logged.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "base/ordered_map.h"
#include "engine/login_mono_singleton.h"
#include "net/http/game_url.h"

namespace cove {

class LoginSDKManager : public LoginMonoSingleton<LoginSDKManager> {
    COVE_COMPONENT(LoginSDKManager)

public:
    enum LoginType : int { None = 0, Guest = 1, Google = 2, Facebook = 3, Apple = 4, AccountPass = 5 };
    enum class PanelType : int { None = 0, Binding = 1, Accept = 2, XieYi = 3, Tip = 4 };
    // (code 0 or -1, binding state or error number, token or error text)
    using ResultCallback = std::function<void(int code, int value, const std::string& text)>;

    static constexpr const char* ISBIND = "LM_ISBIND";
    static constexpr const char* kLastTokenKey = "last_token";
    static constexpr const char* kEmailKey = "user_email";
    static constexpr const char* kPasswordKey = "user_word";
    static constexpr const char* kLoginTypeKey = "login_type";
    static constexpr int kUnreadableReply = 999;
    static constexpr int kTransportFailure = 400;
    static constexpr const char* kUnreadableReplyText =
        "json resolve faild";  // kept: scripts compare this text

    // Each non-empty argument replaces its field; empty ones leave it.
    void InitHttp(const std::string& url, const std::string& sdk_secret, const std::string& sdk_channel,
                  const std::string& sdk_version);

    // Logs in again with the remembered login type.
    void AutoLogin(ResultCallback success);
    void LoginWithParams(net::ParamMap param, ResultCallback success);
    void RegisterWithParams(net::ParamMap param, ResultCallback success);
    void FindPassWithParams(net::ParamMap param, ResultCallback success);
    // Sends the panel's parameters with "token" = LOGIN_TOKEN.
    void BindAccountWithParams(net::ParamMap param, ResultCallback success);

    static bool IsEmail(const std::string& eMail);

    // The reply of a request: (200 or -1, request id, reply or error text, login type).
    void RequestCallback(int state, int64_t pid, const std::string& result, int ext);
    // The "data" member of a successful reply.
    void ParseData(int64_t pid, const rapidjson::Value& data, int ext);

    // The parameters AutoLogin sends for a login type; false for a type out of range.
    static bool AutoLoginParams(int loginType, net::ParamMap& params);

    static int IsBind();
    static std::string GetLastToken();
    static void SetLastToken(const std::string& token);
    static std::string GetAccountEmail();
    static void SetAccountEmail(const std::string& email);
    static std::string GetAccountPassWord();
    static void SetAccountPassWord(const std::string& pass);
    static int GetLastLoginType();
    static void SetLastLoginType(int loginType);
    // The sign values of the binding dialog, in the credential store.
    static std::string GetSignValue(std::string_view name);
    static void SetSignValue(std::string_view name, const std::string& value);
    std::string GetWebClientID() const { return WebClientId; }

    void Awake() override;
    void OnDestroy() override;

    std::string URL_HEAD;
    std::string SDK_Secret;
    std::string SDK_Channel;
    std::string SDK_VERSION = "1.0";
    std::string WebClientId;
    std::string LOGIN_TOKEN;
    ResultCallback OnLoginSuccessToLua;
    int currLoginType = None;
    std::string m_Token;  // not used

private:
    void ReadServerEntry(const std::string& key, const net::GameUrl& entry);
    void Send(int url, net::ParamMap param, ResultCallback success);
    // Takes the callback out of the slot, then runs it.
    void Finish(int code, int value, const std::string& text);

    int urlListener_ = 0;
};

}  // namespace cove

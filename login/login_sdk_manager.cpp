#include "login/login_sdk_manager.h"

#include <charconv>

#include "assets/language_manager.h"
#include "base/console.h"
#include "login/login_net_http.h"
#include "login/login_utility.h"
#include "login/text_pattern_private.h"
#include "net/http/game_http.h"
#include "platform/services.h"

namespace cove {

// The signing key and the login token stay out of the reflected fields:
// those are what scene files, copies and diagnostics see.
COVE_REGISTER_COMPONENT(LoginSDKManager) {
    type.Field("URL_HEAD", &LoginSDKManager::URL_HEAD)
        .Field("SDK_Channel", &LoginSDKManager::SDK_Channel)
        .Field("SDK_VERSION", &LoginSDKManager::SDK_VERSION)
        .Field("WebClientId", &LoginSDKManager::WebClientId)
        .Field("currLoginType", &LoginSDKManager::currLoginType);
}

namespace {

constexpr const char* kEmailPattern = R"(^\s*([A-Za-z0-9_-]+(\.\w+)*@(\w+\.)+\w{2,5})\s*$)";

// A failure while reading a reply; its text goes to the warning line.
struct ReplyError {
    std::string text;
};

std::string ResultText(int result) {
    return LanguageManager::Instance()->GetLang(result);
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
}

// An integer given as a number or as its decimal text.
std::optional<int> IntegerOf(const rapidjson::Value& v) {
    if (v.IsInt()) return v.GetInt();
    if (v.IsString()) {
        std::string_view text(v.GetString(), v.GetStringLength());
        int out = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return out;
    }
    return std::nullopt;
}

std::string TextOf(const rapidjson::Value& v) {
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (v.IsBool()) return v.GetBool() ? "true" : "false";
    return {};
}

std::string CredentialOrEmpty(std::string_view key) {
    return Services::Credentials().Load(key).value_or(std::string());
}

}  // namespace

void LoginSDKManager::InitHttp(const std::string& url, const std::string& sdk_secret,
                               const std::string& sdk_channel, const std::string& sdk_version) {
    if (!url.empty()) URL_HEAD = url;
    if (!sdk_secret.empty()) SDK_Secret = sdk_secret;
    if (!sdk_channel.empty()) SDK_Channel = sdk_channel;
    if (!sdk_version.empty()) SDK_VERSION = sdk_version;
}

void LoginSDKManager::Awake() {
    net::GameHttp* http = net::GameHttp::Instance();
    auto table = http->UrlTable();
    if (auto it = table.find("1"); it != table.end()) ReadServerEntry(it->first, *it->second);
    Ref<LoginSDKManager> self(this);
    urlListener_ = http->AddUrlListener([self](const std::string& key, const net::GameUrl& entry) {
        if (LoginSDKManager* sdk = self.Get()) sdk->ReadServerEntry(key, entry);
    });
}

void LoginSDKManager::OnDestroy() {
    if (urlListener_) net::GameHttp::Instance()->RemoveUrlListener(urlListener_);
    urlListener_ = 0;
}

void LoginSDKManager::ReadServerEntry(const std::string& key, const net::GameUrl& entry) {
    if (key == "1") InitHttp(entry.url, entry.secret, entry.channel, "1.0");
}

// Social values are hashed the way the sign-in pages hash them, so that the
// server sees one form of each account.
bool LoginSDKManager::AutoLoginParams(int loginType, net::ParamMap& params) {
    switch (loginType) {
        case None:
        case Guest:
            params.Set("user_sign", LoginUtility::MD5String(LoginUtility::GetDeviceUID()));
            return true;
        case Google:
            params.Set("gg_sign", LoginUtility::MD5String(GetLastToken()));
            return true;
        case Facebook:
            params.Set("fb_sign", LoginUtility::MD5String(GetLastToken()));
            return true;
        case Apple:
            params.Set("ap_sign", LoginUtility::MD5String(GetLastToken()));
            return true;
        case AccountPass:
            params.Set("email", GetAccountEmail());
            params.Set("pass", LoginUtility::MD5String(GetAccountPassWord()));
            return true;
        default:
            return false;
    }
}

void LoginSDKManager::AutoLogin(ResultCallback success) {
    currLoginType = GetLastLoginType();
    net::ParamMap params;
    if (!AutoLoginParams(currLoginType, params)) {
        Console::Error("不存在的登录类型");
        return;
    }
    LoginWithParams(std::move(params), std::move(success));
}

void LoginSDKManager::Send(int url, net::ParamMap param, ResultCallback success) {
    OnLoginSuccessToLua = std::move(success);
    Ref<LoginSDKManager> self(this);
    LoginNet_Http* http = LoginNet_Http::Instance();
    if (!http) {
        Finish(-1, kTransportFailure, "no login SDK connection");
        return;
    }
    http->SendToSDK(
        url, std::move(param),
        [self](int state, int64_t pid, const std::string& result, int ext) {
            if (LoginSDKManager* sdk = self.Get()) sdk->RequestCallback(state, pid, result, ext);
        },
        currLoginType);
}

void LoginSDKManager::LoginWithParams(net::ParamMap param, ResultCallback success) {
    Send(LoginNet_Http::login, std::move(param), std::move(success));
}

void LoginSDKManager::RegisterWithParams(net::ParamMap param, ResultCallback success) {
    Send(LoginNet_Http::register_, std::move(param), std::move(success));
}

void LoginSDKManager::FindPassWithParams(net::ParamMap param, ResultCallback success) {
    Send(LoginNet_Http::findmypass, std::move(param), std::move(success));
}

void LoginSDKManager::BindAccountWithParams(net::ParamMap param, ResultCallback success) {
    param.Set("token", LOGIN_TOKEN);
    Send(LoginNet_Http::binding, std::move(param), std::move(success));
}

bool LoginSDKManager::IsEmail(const std::string& eMail) {
    return login_detail::MatchesUnicode(kEmailPattern, eMail);
}

void LoginSDKManager::Finish(int code, int value, const std::string& text) {
    ResultCallback take = std::move(OnLoginSuccessToLua);
    OnLoginSuccessToLua = nullptr;
    if (take) take(code, value, text);
}

void LoginSDKManager::RequestCallback(int state, int64_t pid, const std::string& result, int ext) {
    if (state != 200) {
        Finish(-1, kTransportFailure, result);
        return;
    }
    try {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseIterativeFlag>(result.data(), result.size());
        if (doc.HasParseError() || !doc.IsObject()) throw ReplyError{"the reply is not a JSON object"};
        const rapidjson::Value* info = Member(doc, "info");
        const rapidjson::Value* code = info ? Member(*info, "result") : nullptr;
        std::optional<int> number = code ? IntegerOf(*code) : std::nullopt;
        if (!number) throw ReplyError{"the reply has no integer info.result"};
        if (*number != 0) {
            Finish(-1, *number, ResultText(*number));
            return;
        }
        if (const rapidjson::Value* data = Member(doc, "data")) {
            ParseData(pid, *data, ext);
            return;
        }
        Finish(0, 0, "");
    } catch (const ReplyError& e) {
        Console::Warning("SDK  ==> " + e.text);
        Finish(-1, kUnreadableReply, kUnreadableReplyText);
    }
}

// A "binding" that is not an integer makes the reply unreadable: the caller
// hears so instead of waiting for a result that never comes.
void LoginSDKManager::ParseData(int64_t pid, const rapidjson::Value& data, int ext) {
    int value = 0;
    if (const rapidjson::Value* binding = Member(data, "binding")) {
        std::optional<int> state = IntegerOf(*binding);
        if (!state) {
            Console::Warning("SDK  ==> \"binding\" is not an integer");
            Finish(-1, kUnreadableReply, kUnreadableReplyText);
            return;
        }
        value = *state;
        Services::Prefs().SetInt(ISBIND, value);
    }
    const rapidjson::Value* token = Member(data, "token");
    switch (pid) {
        case LoginNet_Http::register_:
        case LoginNet_Http::findmypass:
            Finish(0, value, token ? TextOf(*token) : std::string());
            break;
        case LoginNet_Http::login:
            if (token) LOGIN_TOKEN = TextOf(*token);
            Finish(0, value, token ? TextOf(*token) : std::string());
            break;
        case LoginNet_Http::binding:
            Finish(0, value, "");
            break;
        default:
            break;  // not a request of the table: the callback stays set
    }
}

int LoginSDKManager::IsBind() {
    return static_cast<int>(Services::Prefs().GetInt(ISBIND, 0));
}

std::string LoginSDKManager::GetLastToken() {
    return CredentialOrEmpty(kLastTokenKey);
}
void LoginSDKManager::SetLastToken(const std::string& token) {
    Services::Credentials().Store(kLastTokenKey, token);
}

std::string LoginSDKManager::GetAccountEmail() {
    return Services::Prefs().GetString(kEmailKey);
}
void LoginSDKManager::SetAccountEmail(const std::string& email) {
    Services::Prefs().SetString(kEmailKey, email);
}

std::string LoginSDKManager::GetAccountPassWord() {
    return CredentialOrEmpty(kPasswordKey);
}
void LoginSDKManager::SetAccountPassWord(const std::string& pass) {
    Services::Credentials().Store(kPasswordKey, pass);
}

int LoginSDKManager::GetLastLoginType() {
    return static_cast<int>(Services::Prefs().GetInt(kLoginTypeKey, 0));
}
void LoginSDKManager::SetLastLoginType(int loginType) {
    Services::Prefs().SetInt(kLoginTypeKey, loginType);
}

std::string LoginSDKManager::GetSignValue(std::string_view name) {
    return CredentialOrEmpty(name);
}
void LoginSDKManager::SetSignValue(std::string_view name, const std::string& value) {
    Services::Credentials().Store(name, value);
}

}  // namespace cove

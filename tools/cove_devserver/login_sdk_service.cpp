#include "tools/cove_devserver/login_sdk_service.h"

#include <algorithm>
#include <cctype>

#include "base/ascii.h"
#include "core/md5_tools.h"

namespace cove::devserver {
namespace {

constexpr int64_t kCodeLifetime = 600;

struct SignParam {
    const char* name;
    SignKind kind;
};
constexpr SignParam kSignParams[] = {{"user_sign", SignKind::Guest},
                                     {"fb_sign", SignKind::Facebook},
                                     {"gg_sign", SignKind::Google},
                                     {"ap_sign", SignKind::Apple}};

std::string Value(const Params& params, const char* name) {
    const std::string* v = FindParam(params, name);
    return v ? *v : std::string();
}

const SignParam* SignIn(const Params& params) {
    for (const auto& s : kSignParams)
        if (!Value(params, s.name).empty()) return &s;
    return nullptr;
}

Reply SdkError(int result, const std::string& why, const Params& params) {
    Reply r = JsonError(200, result, why, params);
    return r;
}

// Login SDK clients read "info"."result" as an integer, so these replies
// carry it as a JSON number (the game servers' clients compare its text).
Reply NumericResult(Reply reply) {
    static const std::string kPrefix = "{\"info\":{\"result\":\"";
    if (reply.body.rfind(kPrefix, 0) != 0) return reply;
    const size_t close = reply.body.find('"', kPrefix.size());
    const std::string number = reply.body.substr(kPrefix.size(), close - kPrefix.size());
    if (close == std::string::npos || number.empty() ||
        number.find_first_not_of("-0123456789") != std::string::npos)
        return reply;
    reply.body.erase(close, 1);
    reply.body.erase(kPrefix.size() - 1, 1);
    return reply;
}

}  // namespace

bool PlausibleEmail(const std::string& email) {
    if (email.size() < 3 || email.size() > 254) return false;
    size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7F) return false;
    size_t dot = email.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < email.size();
}

LoginSdkService::LoginSdkService(ServiceContext& context) : HttpService("sdk", context) {
    Route("/register", &LoginSdkService::Register);
    Route("/login", &LoginSdkService::Login);
    Route("/resetpass", &LoginSdkService::ResetPass);
    Route("/findmypass", &LoginSdkService::FindMyPass);
    Route("/binding", &LoginSdkService::Binding);
}

void LoginSdkService::Route(const std::string& path, Op op) {
    Get(path, [this, op](const httplib::Request& req) { return NumericResult(Answer(req, op)); });
}

Reply LoginSdkService::Answer(const httplib::Request& req, Op op) {
    Params params = QueryParams(req);
    const EndpointSecret* secret = context_.build.Secret("1");
    if (!secret) return JsonError(500, 500, "no secret for endpoint 1", params);
    if (auto refused = CheckSignedQuery(req, params, secret->secret, &secret->channel, context_.options))
        return *refused;
    if (Value(params, "version").empty()) return JsonError(400, kResultBadRequest, "missing version", params);
    return (this->*op)(params);
}

PasswordRecord LoginSdkService::Hash(const std::string& pass) const {
    return HashPassword(pass, context_.options.passwordIterations);
}

Reply LoginSdkService::Success(int64_t account, const Params& params, bool withToken) {
    auto a = context_.store.AccountById(account);
    std::string data = "{\"binding\":" + std::to_string(a ? a->binding : 0);
    if (withToken) data += ",\"token\":" + JsonString(context_.store.NewSdkToken(account));
    return JsonOk(data + "}", params);
}

Reply LoginSdkService::Register(const Params& params) {
    const std::string email = AsciiLower(Value(params, "email"));
    const std::string pass = Value(params, "pass");
    if (!PlausibleEmail(email) || pass.empty())
        return SdkError(kSdkBadParameter, "e-mail or password missing", params);
    if (context_.store.AccountByEmail(email))
        return SdkError(kSdkEmailTaken, "e-mail registered already", params);
    auto id = context_.store.CreateEmailAccount(email, Hash(pass));
    if (!id) return SdkError(kSdkEmailTaken, "e-mail registered already", params);
    context_.log.Event("sdk: registered account " + std::to_string(*id));
    return Success(*id, params, true);
}

// The sign-in pages send the digest of a social sign-in, while an automatic
// login may send the remembered value itself: an account answers to both.
std::optional<SdkAccount> LoginSdkService::SignAccount(SignKind kind, const std::string& value) {
    if (auto a = context_.store.AccountBySign(kind, value)) return a;
    if (kind == SignKind::Guest) return std::nullopt;
    return context_.store.AccountBySign(kind, MD5Tools::MD5String(value));
}

Reply LoginSdkService::Login(const Params& params) {
    if (const SignParam* sign = SignIn(params)) {
        const std::string value = Value(params, sign->name);
        if (auto a = SignAccount(sign->kind, value)) return Success(a->id, params, true);
        auto id = context_.store.CreateSignAccount(sign->kind, value);
        if (!id) {
            auto again = context_.store.AccountBySign(sign->kind, value);  // created by a parallel request
            if (!again) return JsonError(500, 500, "cannot create the account", params);
            id = again->id;
        }
        return Success(*id, params, true);
    }
    const std::string email = AsciiLower(Value(params, "email"));
    const std::string pass = Value(params, "pass");
    if (email.empty() || pass.empty()) return SdkError(kSdkBadParameter, "no sign-in given", params);
    auto a = context_.store.AccountByEmail(email);
    if (!a) return SdkError(kSdkNoSuchEmail, "no account with this e-mail", params);
    if (!VerifyPassword(pass, a->password)) return SdkError(kSdkWrongPassword, "wrong password", params);
    return Success(a->id, params, true);
}

Reply LoginSdkService::ResetPass(const Params& params) {
    const std::string email = AsciiLower(Value(params, "email"));
    const std::string pass = Value(params, "pass"), newpass = Value(params, "newpass");
    if (email.empty() || pass.empty() || newpass.empty())
        return SdkError(kSdkBadParameter, "e-mail, pass and newpass needed", params);
    auto a = context_.store.AccountByEmail(email);
    if (!a) return SdkError(kSdkNoSuchEmail, "no account with this e-mail", params);
    if (!VerifyPassword(pass, a->password)) return SdkError(kSdkWrongPassword, "wrong password", params);
    context_.store.SetPassword(a->id, Hash(newpass));
    return Success(a->id, params, true);
}

Reply LoginSdkService::FindMyPass(const Params& params) {
    const std::string email = AsciiLower(Value(params, "email"));
    if (!PlausibleEmail(email)) return SdkError(kSdkBadParameter, "malformed e-mail", params);
    auto a = context_.store.AccountByEmail(email);
    if (!a) return SdkError(kSdkNoSuchEmail, "no account with this e-mail", params);
    const std::string code = Value(params, "code");
    if (code.empty()) {
        const std::string fresh = RandomDigits(6);
        context_.store.SetRecoveryCode(email, fresh, UnixNow() + kCodeLifetime);
        // No mail in development: the code goes to the server log only.
        context_.log.Event("sdk: recovery code for " + email + ": " + fresh);
        return JsonOk("{}", params);
    }
    const std::string newpass = Value(params, "newpass");
    if (newpass.empty()) return SdkError(kSdkBadParameter, "newpass missing", params);
    if (context_.store.CheckRecoveryCode(email, code, UnixNow()) != CodeCheck::Ok)
        return SdkError(kSdkBadCode, "recovery code wrong or expired", params);
    context_.store.SetPassword(a->id, Hash(newpass));
    return Success(a->id, params, true);
}

Reply LoginSdkService::Binding(const Params& params) {
    auto account = context_.store.SdkTokenAccount(Value(params, "token"));
    if (!account) return SdkError(kSdkUnknownToken, "unknown login token", params);
    auto self = context_.store.AccountById(*account);
    if (!self) return SdkError(kSdkUnknownToken, "unknown login token", params);

    const SignParam* sign = SignIn(params);
    if (sign && sign->kind != SignKind::Guest) {
        const std::string value = Value(params, sign->name);
        if (auto owner = context_.store.AccountBySign(sign->kind, value))
            return owner->id == self->id
                       ? Success(self->id, params, false)
                       : SdkError(kSdkSignInTaken, "sign-in belongs to another account", params);
        if (self->binding & BindBit(sign->kind)) return SdkError(kSdkAlreadyBound, "already bound", params);
        if (!context_.store.BindSign(self->id, sign->kind, value))
            return SdkError(kSdkSignInTaken, "sign-in belongs to another account", params);
        return Success(self->id, params, false);
    }
    const std::string email = AsciiLower(Value(params, "email"));
    const std::string pass = Value(params, "pass");
    if (!PlausibleEmail(email) || pass.empty()) return SdkError(kSdkBadParameter, "nothing to bind", params);
    if (self->binding & kBindEmail) return SdkError(kSdkAlreadyBound, "already bound", params);
    if (context_.store.AccountByEmail(email))
        return SdkError(kSdkSignInTaken, "e-mail belongs to another account", params);
    if (!context_.store.BindEmail(self->id, email, Hash(pass)))
        return SdkError(kSdkSignInTaken, "e-mail belongs to another account", params);
    return Success(self->id, params, false);
}

}  // namespace cove::devserver

#pragma once
// The login SDK server (endpoint "1"): guest, social and e-mail accounts.
// "/register", "/login", "/resetpass", "/findmypass" and "/binding", each a
// signed GET with "version", "channel", "timestamp" and "sig". Success is
// result 0 with "data" {"token", "binding"}; account errors are the result
// numbers below (HTTP 200), which the panels show by their localised text.
#include "tools/cove_devserver/http_service.h"

namespace cove::devserver {

// Result numbers of the login SDK server.
inline constexpr int kSdkSignInTaken = 2100;  // the sign-in belongs to another account
inline constexpr int kSdkEmailTaken = 2101;   // the e-mail is registered already
inline constexpr int kSdkNoSuchEmail = 2102;  // no account has this e-mail
inline constexpr int kSdkWrongPassword = 2103;
inline constexpr int kSdkAlreadyBound = 2104;  // the account has a sign-in of that kind already
inline constexpr int kSdkBadCode = 2105;       // recovery code wrong, used up or expired
inline constexpr int kSdkUnknownToken = 2106;  // "/binding" with a token the server did not give
inline constexpr int kSdkBadParameter = 2107;  // malformed e-mail, no sign-in named, empty password

// Loose e-mail check: one "@", no spaces or control characters, a dot in
// the domain, at most 254 bytes.
bool PlausibleEmail(const std::string& email);

class LoginSdkService : public HttpService {
public:
    explicit LoginSdkService(ServiceContext& context);

private:
    using Op = Reply (LoginSdkService::*)(const Params&);
    void Route(const std::string& path, Op op);
    Reply Answer(const httplib::Request& req, Op op);

    Reply Register(const Params& params);
    Reply Login(const Params& params);
    Reply ResetPass(const Params& params);
    Reply FindMyPass(const Params& params);
    Reply Binding(const Params& params);

    std::optional<SdkAccount> SignAccount(SignKind kind, const std::string& value);
    Reply Success(int64_t account, const Params& params, bool withToken);
    PasswordRecord Hash(const std::string& pass) const;
};

}  // namespace cove::devserver

#pragma once
// Sign-in with a social account (Google, Facebook, Apple). The result comes
// back once, on the main thread, possibly inside the SignIn call.
//
// The desktop form is a development sign-in: it answers at once with the
// user id of the build setting "dev_sign_in.<provider>.user_id" and the
// token of the build secret "dev_sign_in_<provider>_token" (provider
// "google", "facebook" or "apple"), so the whole login flow runs on a
// desktop against a development server. It works only in builds whose
// setting "dev_sign_in.enabled" is true (cove-pack sets it for the "dev"
// environment alone): elsewhere it fails with kSignInDisabled, so the
// players of a shipped build never share the one configured account. With
// no user id set it fails with kNoAccount.
#include <functional>
#include <string>
#include <string_view>

namespace cove {

enum class SocialProvider { Google, Facebook, Apple };

// "google", "facebook", "apple".
std::string_view SocialProviderName(SocialProvider provider);

struct SocialSignInResult {
    // Failure codes of the development sign-in.
    static constexpr int kNoAccount = -1;
    static constexpr int kSignInDisabled = -2;

    int code = kNoAccount;  // 0: signed in
    std::string token;
    std::string userId;
    std::string pictureUrl;
    // Why the sign-in failed (code != 0); shown to the player.
    std::string message;
};

class SocialSignIn {
public:
    using Callback = std::function<void(const SocialSignInResult&)>;
    virtual ~SocialSignIn() = default;

    virtual void SignIn(SocialProvider provider, Callback callback) = 0;

    // The installed backend (Services::Set<SocialSignIn>), else the desktop form.
    static SocialSignIn& Current();
};

}  // namespace cove

#pragma once
// Sign-in with a social account (Google, Facebook, Apple). The result comes
// back once, on the main thread, possibly inside the SignIn call.
//
// The desktop form is a development sign-in: it answers at once with the
// user id of the build setting "dev_sign_in.<provider>.user_id" and the
// token of the build secret "dev_sign_in_<provider>_token" (provider
// "google", "facebook" or "apple"), or fails when no user id is set, so the
// whole login flow runs on a desktop against a development server.
#include <functional>
#include <string>
#include <string_view>

namespace cove {

enum class SocialProvider { Google, Facebook, Apple };

// "google", "facebook", "apple".
std::string_view SocialProviderName(SocialProvider provider);

struct SocialSignInResult {
    int code = -1;  // 0: signed in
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

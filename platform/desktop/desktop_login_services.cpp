#include "platform/desktop/desktop_login_services.h"

#include "platform/services.h"

namespace cove {

std::string_view SocialProviderName(SocialProvider provider) {
    switch (provider) {
        case SocialProvider::Google:
            return "google";
        case SocialProvider::Facebook:
            return "facebook";
        case SocialProvider::Apple:
            return "apple";
    }
    return "unknown";
}

void DevelopmentSocialSignIn::SignIn(SocialProvider provider, Callback callback) {
    if (!callback) return;
    BuildSettings& build = Services::Build();
    const std::string name(SocialProviderName(provider));
    SocialSignInResult result;
    if (!build.GetBool("dev_sign_in.enabled")) {
        result.code = SocialSignInResult::kSignInDisabled;
        result.message = "the development " + name + " sign-in is off in this build";
        callback(result);
        return;
    }
    result.userId = build.GetString("dev_sign_in." + name + ".user_id");
    if (result.userId.empty()) {
        result.code = SocialSignInResult::kNoAccount;
        result.message = "no development " + name + " account is configured";
        callback(result);
        return;
    }
    // The token is a credential: a secret of the build, never a packaged setting.
    result.token = build.GetSecret("dev_sign_in_" + name + "_token").value_or(std::string());
    result.pictureUrl = build.GetString("dev_sign_in." + name + ".picture_url");
    result.code = 0;
    callback(result);
}

ActivityTools& ActivityTools::Current() {
    static DesktopActivityTools desktop;
    if (auto installed = Services::Get<ActivityTools>()) return *installed;
    return desktop;
}

SocialSignIn& SocialSignIn::Current() {
    static DevelopmentSocialSignIn desktop;
    if (auto installed = Services::Get<SocialSignIn>()) return *installed;
    return desktop;
}

}  // namespace cove

#pragma once
// The desktop forms of the phone-layer tools and of the social sign-in.
#include "platform/activity_tools.h"
#include "platform/social_sign_in.h"

namespace cove {

class DesktopActivityTools : public ActivityTools {
public:
    std::string GetDeviceUID() override { return {}; }
    std::string GetOsVersion() override { return {}; }
    std::optional<std::string> GetAdvertisingId() override { return std::nullopt; }
};

// Answers from the build settings and secrets (see platform/social_sign_in.h).
class DevelopmentSocialSignIn : public SocialSignIn {
public:
    void SignIn(SocialProvider provider, Callback callback) override;
};

}  // namespace cove

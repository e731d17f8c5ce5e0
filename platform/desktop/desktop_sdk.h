#pragma once
// The desktop forms of the platform and social SDKs: one console line each.
#include "platform/platform_sdk.h"
#include "platform/social_sdk.h"

namespace cove {

class DesktopPlatformSdk : public PlatformSdk {
public:
    void InitSdk() override;
};

class DesktopSocialSdk : public SocialSdk {
public:
    void Initialize() override;
};

}  // namespace cove

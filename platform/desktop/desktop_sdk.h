#pragma once
// The desktop forms of the platform SDK, the social SDK and the adverts:
// no phone layer, one console line each (see the interfaces).
#include <string>

#include "platform/advertising.h"
#include "platform/platform_sdk.h"
#include "platform/social_sdk.h"

namespace cove {

class DesktopPlatformSdk : public PlatformSdk {
public:
    void InitSdk() override;
};

class DesktopSocialSdk : public SocialSdk {
public:
    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> done) override;
    bool IsLoggedIn() const override { return false; }
    void ActivateApp() override;
    std::string AppId() const override;

private:
    bool initialized_ = false;
};

class DesktopAdvertising : public Advertising {
public:
    void Init(const std::string& sdkKey, const std::string& key, const std::string& userId,
              bool isDebug) override;
    int MovieState(int adId) override;
    int MoviePlay(int adId) override;
};

}  // namespace cove

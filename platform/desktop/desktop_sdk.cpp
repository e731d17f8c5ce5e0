#include "platform/desktop/desktop_sdk.h"

#include "base/console.h"
#include "platform/services.h"

namespace cove {

void DesktopPlatformSdk::InitSdk() {
    Console::Log("****** SdkManager InitSdk: no platform layer on the desktop");
}

void DesktopSocialSdk::Initialize() {
    Console::Log("****** FBManager Initialize: no social SDK on the desktop");
}

PlatformSdk& PlatformSdk::Current() {
    static DesktopPlatformSdk desktop;
    if (auto installed = Services::Get<PlatformSdk>()) {
        // Services keeps the backend alive while it is installed; the shell calls it at once.
        return *installed;
    }
    return desktop;
}

SocialSdk& SocialSdk::Current() {
    static DesktopSocialSdk desktop;
    if (auto installed = Services::Get<SocialSdk>()) return *installed;
    return desktop;
}

}  // namespace cove

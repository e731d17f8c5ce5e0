#include "platform/desktop/desktop_sdk.h"

#include "base/console.h"
#include "platform/clipboard.h"
#include "platform/push_notices.h"
#include "platform/services.h"

namespace cove {

void DesktopPlatformSdk::InitSdk() {
    Console::Log("****** SdkManager InitSdk: no platform layer on the desktop");
}

void DesktopSocialSdk::Init(std::function<void()> done) {
    initialized_ = true;
    if (done) done();
}

void DesktopSocialSdk::ActivateApp() {
    Console::Log("****** social SDK: app activation (desktop, not sent)");
}

std::string DesktopSocialSdk::AppId() const {
    return Services::Build().GetString("facebook.app_id");
}

void DesktopAdvertising::Init(const std::string&, const std::string&, const std::string&, bool) {
    // The keys are credentials of the advert network: not logged.
    Console::Log("****** adverts: none on the desktop");
}

int DesktopAdvertising::MovieState(int) {
    return 1;
}

int DesktopAdvertising::MoviePlay(int adId) {
    Console::Log("****** adverts: no advert to play on the desktop, id " + std::to_string(adId));
    Report({AdvertResult::Failed, adId, kNoAdverts, "no adverts on the desktop"});
    return 0;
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

Advertising& Advertising::Current() {
    static DesktopAdvertising desktop;
    if (auto installed = Services::Get<Advertising>()) return *installed;
    return desktop;
}

PushNotices* PushNotices::Current() {
    return Services::Get<PushNotices>().get();
}

Clipboard* Clipboard::Current() {
    return Services::Get<Clipboard>().get();
}

namespace {
SessionClipboard*& SessionSlot() {
    static SessionClipboard* session = nullptr;
    return session;
}
}  // namespace

SessionClipboard* SetSessionClipboard(SessionClipboard* clipboard) {
    SessionClipboard* old = SessionSlot();
    SessionSlot() = clipboard;
    return old;
}

SessionClipboard* CurrentSessionClipboard() {
    return SessionSlot();
}

}  // namespace cove

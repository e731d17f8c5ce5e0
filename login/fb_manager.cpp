#include "login/fb_manager.h"

#include "base/console.h"
#include "base/format.h"
#include "platform/social_sdk.h"

namespace cove {

namespace {
const char* TrueFalse(bool v) {
    return v ? "True" : "False";
}
}  // namespace

void FBManager::Initialize() {
    FacebookInit();
}

void FBManager::FacebookInit() {
    SocialSdk& sdk = SocialSdk::Current();
    if (sdk.IsInitialized()) {
        Console::Log("Facebook IsInitialized");
        return;
    }
    sdk.Init(&FBManager::OnInitComplete);
}

void FBManager::OnInitComplete() {
    SocialSdk& sdk = SocialSdk::Current();
    Console::Log(
        Format("loggedin = {0},inited = {1}", TrueFalse(sdk.IsLoggedIn()), TrueFalse(sdk.IsInitialized())));
    if (sdk.IsInitialized()) {
        sdk.ActivateApp();
        Console::Log("Init Ok, AppId: " + sdk.AppId());
    } else {
        Console::Log("Failed to Initialize the Facebook SDK");
    }
}

void FBManager::FacebookLogin(const OnFBLoginSucced& callback) {
    if (callback) callback(kNotSupported, "", "", "");
}

void FBManager::FaceBookLogOut() {}

void FBManager::FacebookShare(const std::string&, const std::string&, const std::string&, const std::string&,
                              const OnFBShareSucced& callback) {
    if (callback) callback(kNotSupported, "");
}

}  // namespace cove

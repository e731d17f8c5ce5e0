#include "login/login_sdk_manager.h"

namespace cove {

// The signing key stays out of the reflected fields: those are what scene
// files, copies and diagnostics see.
COVE_REGISTER_COMPONENT(LoginSDKManager) {
    type.Field("URL_HEAD", &LoginSDKManager::URL_HEAD);
    type.Field("SDK_Channel", &LoginSDKManager::SDK_Channel);
    type.Field("SDK_VERSION", &LoginSDKManager::SDK_VERSION);
}

void LoginSDKManager::InitHttp(const std::string& url, const std::string& sdk_secret, const std::string& sdk_channel,
                               const std::string& sdk_version) {
    if (!url.empty()) URL_HEAD = url;
    if (!sdk_secret.empty()) SDK_Secret = sdk_secret;
    if (!sdk_channel.empty()) SDK_Channel = sdk_channel;
    if (!sdk_version.empty()) SDK_VERSION = sdk_version;
}

}  // namespace cove

#include "login/login_sdk_manager.h"

#include "net/http/game_http.h"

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

void LoginSDKManager::Awake() {
    net::GameHttp* http = net::GameHttp::Instance();
    auto table = http->UrlTable();
    if (auto it = table.find("1"); it != table.end()) ReadServerEntry(it->first, *it->second);
    Ref<LoginSDKManager> self(this);
    urlListener_ = http->AddUrlListener([self](const std::string& key, const net::GameUrl& entry) {
        if (LoginSDKManager* sdk = self.Get()) sdk->ReadServerEntry(key, entry);
    });
}

void LoginSDKManager::OnDestroy() {
    if (urlListener_) net::GameHttp::Instance()->RemoveUrlListener(urlListener_);
    urlListener_ = 0;
}

void LoginSDKManager::ReadServerEntry(const std::string& key, const net::GameUrl& entry) {
    if (key == "1") InitHttp(entry.url, entry.secret, entry.channel, "1.0");
}

}  // namespace cove

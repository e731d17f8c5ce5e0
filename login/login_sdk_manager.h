#pragma once
// The login SDK: account operations against the login SDK server, the
// remembered credentials and the result callback. The server is entry "1" of
// the game URL table: the manager reads it when it wakes and whenever the
// entry is replaced, through InitHttp.
#include <string>

#include "engine/login_mono_singleton.h"
#include "net/http/game_url.h"

namespace cove {

class LoginSDKManager : public LoginMonoSingleton<LoginSDKManager> {
    COVE_COMPONENT(LoginSDKManager)

public:
    // Each non-empty argument replaces its field; empty ones leave it.
    void InitHttp(const std::string& url, const std::string& sdk_secret, const std::string& sdk_channel,
                  const std::string& sdk_version);

    void Awake() override;
    void OnDestroy() override;

    std::string URL_HEAD;
    std::string SDK_Secret;
    std::string SDK_Channel;
    std::string SDK_VERSION = "1.0";

private:
    void ReadServerEntry(const std::string& key, const net::GameUrl& entry);

    int urlListener_ = 0;
};

}  // namespace cove

#pragma once
// The platform SDK of the runtime: push notices, the clipboard and the
// social sign-in. The shell starts it (InitSdk) during start-up; before
// that, the notice and copy operations and FBSignin do nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "core/login_singleton.h"
#include "login/fb_manager.h"
#include "login/notification_manager.h"

namespace cove {

class SdkManager : public LoginSingleton<SdkManager> {
public:
    // The login text table, the notices (m_Push) and the social SDK (m_FBManager, started).
    void InitSdk();

    void AddRepeatPushTimer(int notifiId, const std::string& notifiTitle, const std::string& notifiText,
                            int hourParam, int minuteParam);
    void AddOncePushTimer(int notifiId, const std::string& notifiTitle, const std::string& notifiText,
                          int64_t delayTime);
    void RemovePushTimer(int notifiId);
    void RemoveNotifiID(int notifiId);
    void RemoveAllNotifiID();
    void Copy(const std::string& str);

    // Signs in with the development social account (platform/social_sign_in.h):
    // callback(0, "", user id, "") when signed in, else callback(code, "",
    // "", "") with the sign-in's failure code (the development sign-in
    // answers before this returns). Nothing before InitSdk.
    void FBSignin(const FBManager::OnFBLoginSucced& callback);

    std::unique_ptr<NotificationManager> m_Push;
    std::unique_ptr<FBManager> m_FBManager;
};

}  // namespace cove

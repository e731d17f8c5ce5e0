#include "login/sdk_manager.h"

#include "base/console.h"
#include "login/clipboard_helper_manager.h"
#include "login/sdk_language_manager.h"
#include "platform/social_sign_in.h"

namespace cove {

void SdkManager::InitSdk() {
    Console::Log("****** SdkManager InitSdk");
    SDKLanguageManager::Instance()->InitLanguage();
    m_Push = std::make_unique<NotificationManager>();
    m_Push->Init();
    m_FBManager = std::make_unique<FBManager>();
    m_FBManager->FacebookInit();
}

void SdkManager::AddRepeatPushTimer(int notifiId, const std::string& notifiTitle,
                                    const std::string& notifiText, int hourParam, int minuteParam) {
    if (m_Push) m_Push->AddRepeatPushTimer(notifiId, notifiTitle, notifiText, hourParam, minuteParam);
}

void SdkManager::AddOncePushTimer(int notifiId, const std::string& notifiTitle, const std::string& notifiText,
                                  int64_t delayTime) {
    if (m_Push) m_Push->AddOncePushTimer(notifiId, notifiTitle, notifiText, delayTime);
}

void SdkManager::RemovePushTimer(int notifiId) {
    if (m_Push) m_Push->RemovePushTimer(notifiId);
}

void SdkManager::RemoveNotifiID(int notifiId) {
    if (m_Push) m_Push->RemoveNotifiID(notifiId);
}

void SdkManager::RemoveAllNotifiID() {
    if (m_Push) m_Push->RemoveAllNotifiID();
}

void SdkManager::Copy(const std::string& str) {
    // Nothing before InitSdk, as the notices.
    if (m_Push) ClipboardHelperManager::Copy(str);
}

void SdkManager::FBSignin(const FBManager::OnFBLoginSucced& callback) {
    if (!m_FBManager || !callback) return;
    SocialSignIn::Current().SignIn(SocialProvider::Facebook, [callback](const SocialSignInResult& result) {
        if (result.code == 0)
            callback(0, "", result.userId, "");
        else
            callback(result.code, "", "", "");
    });
}

}  // namespace cove

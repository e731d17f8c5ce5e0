#include "login/notification_manager.h"

#include "platform/push_notices.h"

namespace cove {

void NotificationManager::Init() {
    m_Push = PushNotices::Current();
}

void NotificationManager::AddRepeatPushTimer(int notifiId, const std::string& notifiTitle,
                                             const std::string& notifiText, int hourParam, int minuteParam) {
    if (m_Push) m_Push->AddRepeatPushTimer(notifiId, notifiTitle, notifiText, hourParam, minuteParam);
}

void NotificationManager::AddOncePushTimer(int notifiId, const std::string& notifiTitle,
                                           const std::string& notifiText, int64_t delayTime) {
    if (m_Push) m_Push->AddOncePushTimer(notifiId, notifiTitle, notifiText, delayTime);
}

void NotificationManager::RemovePushTimer(int notifiId) {
    if (m_Push) m_Push->RemovePushTimer(notifiId);
}

void NotificationManager::RemoveNotifiID(int notifiId) {
    if (m_Push) m_Push->RemoveNotifiID(notifiId);
}

void NotificationManager::RemoveAllNotifiID() {
    if (m_Push) m_Push->RemoveAllNotifiID();
}

}  // namespace cove

#pragma once
// Local push notices through the app's phone layer. Init takes the layer's
// notice service (PushNotices::Current()); with none, every call does
// nothing. The delay of a one-shot notice is in seconds and passes on unchanged.
#include <cstdint>
#include <string>

namespace cove {

class PushNotices;

class NotificationManager {
public:
    // Takes the current phone layer's notice service.
    void Init();

    void AddRepeatPushTimer(int notifiId, const std::string& notifiTitle, const std::string& notifiText,
                            int hourParam, int minuteParam);
    void AddOncePushTimer(int notifiId, const std::string& notifiTitle, const std::string& notifiText,
                          int64_t delayTime);
    void RemovePushTimer(int notifiId);
    void RemoveNotifiID(int notifiId);
    void RemoveAllNotifiID();

    // The phone layer's service taken by Init; nullptr without one.
    PushNotices* m_Push = nullptr;
};

}  // namespace cove

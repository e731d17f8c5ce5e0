#pragma once
// Local push notices as the app's phone layer schedules them: one-shot
// notices after a delay, daily ones at an hour and minute, removal by id.
//
// Current() is the installed backend, or nullptr when the app has no such
// layer (then every notice call does nothing). The desktop form
// (platform/desktop/file_push_notices.h) keeps the scheduled notices in one
// JSON file in the app home and lists them on the console when a host
// starts; tests install the recording fake (platform/recording_platform.h).
#include <cstdint>
#include <string>
#include <vector>

namespace cove {

struct PushNotice {
    enum Kind : int { Once = 0, Daily = 1 };
    int id = 0;
    std::string title;
    std::string text;
    int kind = Once;
    // Once: the delay in seconds as given, and the Unix time it falls due.
    int64_t delay = 0;
    int64_t dueAt = 0;
    // Daily: the hour and minute of the day.
    int hour = 0;
    int minute = 0;
    friend bool operator==(const PushNotice&, const PushNotice&) = default;
};

class PushNotices {
public:
    virtual ~PushNotices() = default;

    // A notice with an id already scheduled replaces it.
    virtual void AddRepeatPushTimer(int id, const std::string& title, const std::string& text, int hour,
                                    int minute) = 0;
    virtual void AddOncePushTimer(int id, const std::string& title, const std::string& text,
                                  int64_t delay) = 0;
    // Cancels the scheduled notice `id`.
    virtual void RemovePushTimer(int id) = 0;
    // Takes the notice `id` away, scheduled or shown.
    virtual void RemoveNotifiID(int id) = 0;
    virtual void RemoveAllNotifiID() = 0;
    // The scheduled notices in id order.
    virtual std::vector<PushNotice> Scheduled() const = 0;

    // The installed backend (Services::Set<PushNotices>); nullptr without one.
    static PushNotices* Current();
};

}  // namespace cove

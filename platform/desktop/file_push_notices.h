#pragma once
// Push notices on the desktop: the scheduled ones are kept in one JSON file
// (the app home's "push_notices.json"), rewritten whole on every change so
// that a crash leaves the old list or the new one:
//
//     {"notices": [{"id": 3, "title": "T", "text": "X", "kind": "once", "delay": 3600, "due_at": 1609462800},
//                  {"id": 4, "title": "T", "text": "X", "kind": "daily", "hour": 9, "minute": 30}]}
//
// Nothing is shown: a host lists the pending notices on the console when it
// starts (ListOnConsole). An unreadable file is reported and starts empty.
#include <map>
#include <mutex>
#include <string>

#include "platform/push_notices.h"

namespace cove {

class FilePushNotices : public PushNotices {
public:
    static constexpr const char* kFileName = "push_notices.json";

    explicit FilePushNotices(std::string path);

    void AddRepeatPushTimer(int id, const std::string& title, const std::string& text, int hour,
                            int minute) override;
    void AddOncePushTimer(int id, const std::string& title, const std::string& text, int64_t delay) override;
    void RemovePushTimer(int id) override;
    void RemoveNotifiID(int id) override;
    void RemoveAllNotifiID() override;
    std::vector<PushNotice> Scheduled() const override;

    // One console line per scheduled notice, after a count line.
    void ListOnConsole() const;

    // The file's text for a list, and the list in a file's text (entries
    // that are not notices are skipped; false when the text is not a list).
    static std::string ToJson(const std::vector<PushNotice>& notices);
    static bool FromJson(const std::string& text, std::vector<PushNotice>& notices);

private:
    void Load();
    void SaveLocked() const;

    std::string path_;
    mutable std::mutex mutex_;
    std::map<int, PushNotice> notices_;
};

}  // namespace cove

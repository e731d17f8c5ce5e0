#pragma once
// Recording fakes of the phone layer's services, for tests: every call is
// kept in order as a line ("AddOncePushTimer 3 Title Text 3600"), and the
// fakes answer as a working layer would.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/advertising.h"
#include "platform/clipboard.h"
#include "platform/push_notices.h"
#include "platform/social_sdk.h"

namespace cove {

class RecordingPushNotices : public PushNotices {
public:
    std::vector<std::string> calls;

    void AddRepeatPushTimer(int id, const std::string& title, const std::string& text, int hour,
                            int minute) override {
        calls.push_back("AddRepeatPushTimer " + std::to_string(id) + " " + title + " " + text + " " +
                        std::to_string(hour) + " " + std::to_string(minute));
        notices_[id] = {.id = id,
                        .title = title,
                        .text = text,
                        .kind = PushNotice::Daily,
                        .hour = hour,
                        .minute = minute};
    }
    void AddOncePushTimer(int id, const std::string& title, const std::string& text, int64_t delay) override {
        calls.push_back("AddOncePushTimer " + std::to_string(id) + " " + title + " " + text + " " +
                        std::to_string(delay));
        notices_[id] = {.id = id, .title = title, .text = text, .kind = PushNotice::Once, .delay = delay};
    }
    void RemovePushTimer(int id) override {
        calls.push_back("RemovePushTimer " + std::to_string(id));
        notices_.erase(id);
    }
    void RemoveNotifiID(int id) override {
        calls.push_back("RemoveNotifiID " + std::to_string(id));
        notices_.erase(id);
    }
    void RemoveAllNotifiID() override {
        calls.push_back("RemoveAllNotifiID");
        notices_.clear();
    }
    std::vector<PushNotice> Scheduled() const override {
        std::vector<PushNotice> list;
        for (const auto& [id, n] : notices_) list.push_back(n);
        return list;
    }

private:
    std::map<int, PushNotice> notices_;
};

class MemoryClipboard : public Clipboard {
public:
    std::optional<std::string> text;
    bool SetText(const std::string& t) override {
        text = t;
        return true;
    }
    std::optional<std::string> GetText() override { return text; }
};

class RecordingAdvertising : public Advertising {
public:
    std::vector<std::string> calls;
    int state = 1;
    void Init(const std::string& sdkKey, const std::string& key, const std::string& userId,
              bool isDebug) override {
        calls.push_back("Init " + sdkKey + " " + key + " " + userId + (isDebug ? " debug" : ""));
    }
    int MovieState(int adId) override {
        calls.push_back("MovieState " + std::to_string(adId));
        return state;
    }
    int MoviePlay(int adId) override {
        calls.push_back("MoviePlay " + std::to_string(adId));
        return 0;
    }
    // What the phone layer would report later.
    void Deliver(const AdvertResult& result) const { Report(result); }
};

class RecordingSocialSdk : public SocialSdk {
public:
    std::vector<std::string> calls;
    bool initialized = false;
    bool initSucceeds = true;
    bool loggedIn = false;
    std::string appId = "fake-app";

    bool IsInitialized() const override { return initialized; }
    void Init(std::function<void()> done) override {
        calls.push_back("Init");
        initialized = initSucceeds;
        if (done) done();
    }
    bool IsLoggedIn() const override { return loggedIn; }
    void ActivateApp() override { calls.push_back("ActivateApp"); }
    std::string AppId() const override { return appId; }
};

}  // namespace cove

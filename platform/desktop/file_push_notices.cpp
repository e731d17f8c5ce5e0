#include "platform/desktop/file_push_notices.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <sstream>

#include "base/console.h"
#include "base/time_stamp.h"
#include "platform/desktop/private_file.h"

namespace cove {

namespace {

bool ReadNotice(const rapidjson::Value& v, PushNotice& n) {
    if (!v.IsObject()) return false;
    auto integer = [&](const char* key, int64_t& out) {
        auto it = v.FindMember(key);
        if (it == v.MemberEnd() || !it->value.IsInt64()) return false;
        out = it->value.GetInt64();
        return true;
    };
    auto text = [&](const char* key, std::string& out) {
        auto it = v.FindMember(key);
        if (it == v.MemberEnd() || !it->value.IsString()) return false;
        out.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    };
    int64_t id = 0;
    std::string kind;
    if (!integer("id", id) || id < INT32_MIN || id > INT32_MAX) return false;
    if (!text("title", n.title) || !text("text", n.text) || !text("kind", kind)) return false;
    n.id = static_cast<int>(id);
    if (kind == "once") {
        n.kind = PushNotice::Once;
        return integer("delay", n.delay) && integer("due_at", n.dueAt);
    }
    if (kind == "daily") {
        int64_t hour = 0, minute = 0;
        if (!integer("hour", hour) || !integer("minute", minute)) return false;
        n.kind = PushNotice::Daily;
        n.hour = static_cast<int>(hour);
        n.minute = static_cast<int>(minute);
        return hour == n.hour && minute == n.minute;
    }
    return false;
}

}  // namespace

FilePushNotices::FilePushNotices(std::string path) : path_(std::move(path)) {
    Load();
}

void FilePushNotices::Load() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;  // nothing scheduled yet
    std::stringstream text;
    text << in.rdbuf();
    std::vector<PushNotice> list;
    if (!FromJson(text.str(), list)) {
        Console::Warning("###### push notices: " + path_ + " is not a notice list; starting empty");
        return;
    }
    for (auto& n : list) notices_[n.id] = std::move(n);
}

std::string FilePushNotices::ToJson(const std::vector<PushNotice>& notices) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("notices");
    w.StartArray();
    for (const PushNotice& n : notices) {
        w.StartObject();
        w.Key("id");
        w.Int(n.id);
        w.Key("title");
        w.String(n.title.c_str(), static_cast<rapidjson::SizeType>(n.title.size()));
        w.Key("text");
        w.String(n.text.c_str(), static_cast<rapidjson::SizeType>(n.text.size()));
        w.Key("kind");
        if (n.kind == PushNotice::Daily) {
            w.String("daily");
            w.Key("hour");
            w.Int(n.hour);
            w.Key("minute");
            w.Int(n.minute);
        } else {
            w.String("once");
            w.Key("delay");
            w.Int64(n.delay);
            w.Key("due_at");
            w.Int64(n.dueAt);
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool FilePushNotices::FromJson(const std::string& text, std::vector<PushNotice>& notices) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    auto it = doc.FindMember("notices");
    if (it == doc.MemberEnd() || !it->value.IsArray()) return false;
    for (const auto& v : it->value.GetArray()) {
        PushNotice n;
        if (ReadNotice(v, n)) notices.push_back(std::move(n));
    }
    return true;
}

void FilePushNotices::SaveLocked() const {
    std::vector<PushNotice> list;
    for (const auto& [id, n] : notices_) list.push_back(n);
    if (!desktop::WritePrivateFile(path_, ToJson(list)))
        Console::Error("###### push notices: cannot write " + path_);
}

void FilePushNotices::AddRepeatPushTimer(int id, const std::string& title, const std::string& text, int hour,
                                         int minute) {
    std::lock_guard lock(mutex_);
    PushNotice n{
        .id = id, .title = title, .text = text, .kind = PushNotice::Daily, .hour = hour, .minute = minute};
    notices_[id] = std::move(n);
    SaveLocked();
}

void FilePushNotices::AddOncePushTimer(int id, const std::string& title, const std::string& text,
                                       int64_t delay) {
    std::lock_guard lock(mutex_);
    PushNotice n{.id = id,
                 .title = title,
                 .text = text,
                 .kind = PushNotice::Once,
                 .delay = delay,
                 .dueAt = UnixTimeSeconds() + delay};
    notices_[id] = std::move(n);
    SaveLocked();
}

void FilePushNotices::RemovePushTimer(int id) {
    std::lock_guard lock(mutex_);
    if (notices_.erase(id)) SaveLocked();
}

void FilePushNotices::RemoveNotifiID(int id) {
    RemovePushTimer(id);
}

void FilePushNotices::RemoveAllNotifiID() {
    std::lock_guard lock(mutex_);
    notices_.clear();
    SaveLocked();
}

std::vector<PushNotice> FilePushNotices::Scheduled() const {
    std::lock_guard lock(mutex_);
    std::vector<PushNotice> list;
    for (const auto& [id, n] : notices_) list.push_back(n);
    return list;
}

void FilePushNotices::ListOnConsole() const {
    const auto list = Scheduled();
    Console::Log("****** push notices pending: " + std::to_string(list.size()));
    for (const PushNotice& n : list) {
        std::string when = n.kind == PushNotice::Daily
                               ? "daily at " + std::to_string(n.hour) + ":" + (n.minute < 10 ? "0" : "") +
                                     std::to_string(n.minute)
                               : "once at " + std::to_string(n.dueAt);
        Console::Log("******   " + std::to_string(n.id) + " " + when + ": " + n.title + " / " + n.text);
    }
}

}  // namespace cove

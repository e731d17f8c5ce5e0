#include "tools/cove_devserver/request_log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <ctime>

#include "base/text_util.h"
#include "net/http/credential_mask.h"

namespace cove::devserver {
namespace {

constexpr size_t kRecent = 200;
constexpr size_t kLoggedValue = 120;

}  // namespace

bool IsCredentialParam(const std::string& name) {
    return net::IsCredentialName(name) || name == "code";
}

std::vector<std::pair<std::string, std::string>> MaskParams(
    const std::vector<std::pair<std::string, std::string>>& params) {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(params.size());
    for (const auto& [name, value] : params) {
        if (IsCredentialParam(name)) {
            out.emplace_back(name, std::string(net::kCredentialMask));
        } else if (value.size() > kLoggedValue) {
            out.emplace_back(name,
                             value.substr(0, kLoggedValue) + "…(" + std::to_string(value.size()) + " bytes)");
        } else {
            out.emplace_back(name, value);
        }
    }
    return out;
}

std::string NowIso8601() {
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return text;
}

RequestLog::RequestLog(const std::filesystem::path& dataDir, bool echo) : echo_(echo) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    requests_ = std::fopen((dataDir / "requests.jsonl").c_str(), "a");
    events_ = std::fopen((dataDir / "server.log").c_str(), "a");
}

RequestLog::~RequestLog() {
    if (requests_) std::fclose(requests_);
    if (events_) std::fclose(events_);
}

std::string RequestLog::ToJsonLine(const RequestEntry& e) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto str = [&](const char* key, const std::string& value) { JsonStringMember(w, key, value); };
    w.StartObject();
    str("time", e.time);
    str("server", e.server);
    str("method", e.method);
    str("route", e.route);
    w.Key("status");
    w.Int(e.status);
    w.Key("bytes");
    w.Int64(e.bytes);
    w.Key("params");
    w.StartObject();
    for (const auto& [name, value] : e.params) {
        w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    w.EndObject();
    if (!e.fault.empty()) str("fault", e.fault);
    if (!e.error.empty()) str("error", e.error);
    w.EndObject();
    return buffer.GetString();
}

void RequestLog::Record(RequestEntry entry) {
    if (entry.time.empty()) entry.time = NowIso8601();
    std::string line = ToJsonLine(entry);
    std::lock_guard lock(mutex_);
    if (requests_) {
        std::fprintf(requests_, "%s\n", line.c_str());
        std::fflush(requests_);
    }
    recent_.push_back(std::move(entry));
    if (recent_.size() > kRecent) recent_.pop_front();
}

void RequestLog::Event(const std::string& line) {
    std::string stamped = NowIso8601() + " " + line;
    std::lock_guard lock(mutex_);
    if (events_) {
        std::fprintf(events_, "%s\n", stamped.c_str());
        std::fflush(events_);
    }
    if (echo_) std::fprintf(stderr, "%s\n", stamped.c_str());
}

std::vector<RequestEntry> RequestLog::Recent() const {
    std::lock_guard lock(mutex_);
    return {recent_.begin(), recent_.end()};
}

}  // namespace cove::devserver

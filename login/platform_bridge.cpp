#include "login/platform_bridge.h"

#include <charconv>
#include <vector>

#include "base/console.h"
#include "base/format.h"
#include "login/login_utility.h"
#include "login/sdk_manager.h"
#include "platform/advertising.h"
#include "script/lua_manager.h"

namespace cove {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// A whole number in the text (white space around it and a leading "+" allowed).
template <typename T>
std::optional<T> ParseWhole(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> RunInScriptHost(const std::string& chunk) {
    LuaManager* manager = LuaManager::Peek();
    if (!manager) return std::string("no script environment");
    lua::CallResult r = manager->CallLuaDoString(chunk);
    if (r.ok) return std::nullopt;
    return r.message;
}

}  // namespace

PlatformBridge* PlatformBridge::Instance() {
    static PlatformBridge* bridge = new PlatformBridge();  // lives until the app ends
    return bridge;
}

PlatformBridge::PlatformBridge() : runner_(&RunInScriptHost) {}

void PlatformBridge::SetScriptRunner(ScriptRunner runner) {
    runner_ = runner ? std::move(runner) : ScriptRunner(&RunInScriptHost);
}

void PlatformBridge::AddPushNotices(const std::string& param) {
    if (param.empty()) return;
    for (const std::string& entry : Split(param, ';')) {
        std::vector<std::string> fields = Split(entry, '|');
        if (fields.size() != 4) continue;
        auto id = ParseWhole<int32_t>(fields[0]);
        auto delay = ParseWhole<int64_t>(fields[3]);
        if (!id || !delay) continue;
        SdkManager::Instance()->AddOncePushTimer(*id, fields[1], fields[2], *delay);
    }
}

void PlatformBridge::RemovePushNotices(const std::string& param) {
    if (param.empty()) return;
    for (const std::string& field : Split(param, '|'))
        if (auto id = ParseWhole<int32_t>(field)) SdkManager::Instance()->RemovePushTimer(*id);
}

void PlatformBridge::RemoveAllPushNotices() {
    SdkManager::Instance()->RemoveAllNotifiID();
}

void PlatformBridge::Copy(const std::string& str) {
    SdkManager::Instance()->Copy(str);
}

std::string PlatformBridge::GetGoogleAAID() {
    return LoginUtility::GetAdvertisingID();
}

void PlatformBridge::InputGuideInfo(const std::string& uid) {
    LoginUtility::InputGuideInfo(uid);
}

void PlatformBridge::ADInit(const std::string& sdkKey, const std::string& key, const std::string& userId,
                            bool isDebug) {
    Advertising& ads = Advertising::Current();
    ads.SetResultSink([this](const AdvertResult& result) { OnAdvertResult(result); });
    ads.Init(sdkKey, key, userId, isDebug);
}

int PlatformBridge::ADMovieState(int adId) {
    return Advertising::Current().MovieState(adId);
}

int PlatformBridge::ADMoviePlay(int adId) {
    Advertising& ads = Advertising::Current();
    ads.SetResultSink([this](const AdvertResult& result) { OnAdvertResult(result); });
    return ads.MoviePlay(adId);
}

void PlatformBridge::OnAdvertResult(const AdvertResult& result) {
    switch (result.kind) {
        case AdvertResult::Watched:
            ADMovieBackWin(result.adId);
            break;
        case AdvertResult::Clicked:
            ADMovieBackClick(result.adId);
            break;
        default:
            ADMovieBackErr(result.adId, result.code, result.description);
            break;
    }
}

void PlatformBridge::ADMovieBackWin(int adId) {
    RunAdvertChunk("ADMovieBackWin", 0, adId, 0);
}

void PlatformBridge::ADMovieBackClick(int adId) {
    RunAdvertChunk("ADMovieBackClick", 1, adId, 0);
}

void PlatformBridge::ADMovieBackErr(int adId, int code, const std::string&) {
    RunAdvertChunk("ADMovieBackErr", -1, adId, code);
}

void PlatformBridge::RunAdvertChunk(const char* operation, int result, int adId, int code) {
    if (!runner_) return;
    if (auto error = runner_(Format("ADFromCSharp({0}, {1}, {2})", result, adId, code)))
        Console::Warning(std::string("###### ") + operation + " : " + *error);
}

}  // namespace cove

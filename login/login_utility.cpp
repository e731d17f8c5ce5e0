#include "login/login_utility.h"

#include <rapidjson/document.h>

#include <map>
#include <set>

#include "base/console.h"
#include "base/time_stamp.h"
#include "core/log_man.h"
#include "core/md5_tools.h"
#include "core/rijndael.h"
#include "core/storage_manager.h"
#include "files/file_utility.h"
#include "login/text_pattern_private.h"
#include "net/http/game_url.h"
#include "net/http/http_packet.h"
#include "platform/activity_tools.h"
#include "platform/services.h"

namespace cove {
namespace {

// The tutorial steps the report knows by name; ids without one give no line.
const std::map<int, std::string>& GuideSteps() {
    static const std::map<int, std::string> steps = {
        {2, "合成仙子花"},
        {3, "合成第一个英雄"},
        {100, "首次出现特殊订单弹指引引导"},
    };
    return steps;
}

bool StartsStage(int id) {
    static const std::set<int> stages = {20, 40, 50, 60, 70, 73, 75, 80, 90, 100};
    return stages.count(id) > 0;
}

// The save text: plain JSON as some tools write it, else the storage's cipher text.
std::optional<std::string> SaveText(const std::string& path) {
    std::optional<std::string> raw = FileUtility::SafeReadAllText(path);
    if (!raw) return std::nullopt;
    rapidjson::Document probe;
    probe.Parse<rapidjson::kParseIterativeFlag>(raw->data(), raw->size());
    if (!probe.HasParseError() && probe.IsObject()) return raw;
    return Rijndael::Instance().DecryptBase64(*raw);
}

const rapidjson::Value* ObjectMember(const rapidjson::Value& v, const char* name) {
    if (!v.IsObject()) return nullptr;
    auto it = v.FindMember(name);
    return it != v.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

}  // namespace

std::string LoginUtility::GetPacketSign(const net::ParamMap& tParams, const std::string& signKey) {
    return net::GameUrl::GetPacketSign(tParams, signKey);
}

std::vector<std::string> LoginUtility::SortNetData(const net::ParamMap& Params) {
    return net::GameUrl::SortNetData(Params);
}

std::string LoginUtility::TranslateData(const net::ParamMap& tParams) {
    net::HttpPacket packet;
    packet.Method = net::HTTPMethods::Get;
    return packet.EncodeParams(tParams, false);
}

std::string LoginUtility::NetMD5(const std::string& s) {
    return MD5Tools::NetMD5(s);
}
std::string LoginUtility::MD5String(const std::string& jsonData) {
    return MD5Tools::MD5String(jsonData);
}
std::string LoginUtility::MD5FromFile(const std::string& filePath) {
    return MD5Tools::MD5FromFile(filePath);
}

int64_t LoginUtility::GetTimeStamp() {
    return UnixTimeSeconds();
}

std::string LoginUtility::GetDeviceUID() {
    std::string uid = Services::App().DeviceUniqueIdentifier();
    Console::Log("=> uid: (" + std::to_string(uid.size()) + " characters)");
    return uid;
}

std::string LoginUtility::Platform_GetDeviceUID() {
    return ActivityTools::Current().GetDeviceUID();
}
std::string LoginUtility::Platform_GetOsVersion() {
    return ActivityTools::Current().GetOsVersion();
}

std::string LoginUtility::GetAdvertisingID() {
    std::optional<std::string> id = ActivityTools::Current().GetAdvertisingId();
    if (!id) return {};
    return id->empty() ? "none" : *id;
}

std::string LoginUtility::GuideStepDescription(int id) {
    auto it = GuideSteps().find(id);
    return it == GuideSteps().end() ? std::string() : it->second;
}

std::string LoginUtility::GuideReport(const std::vector<std::string>& presentSteps) {
    std::set<std::string> present(presentSteps.begin(), presentSteps.end());
    std::string report = "<color=green>根据存档数据获取玩家缺失的引导数据（红色为缺失数据）</color>";
    for (int id = 1; id <= 100; ++id) {
        if (StartsStage(id)) report += "\n----------------------------下一阶段--------------------------";
        std::string description = GuideStepDescription(id);
        if (description.empty()) continue;
        const char* colour = present.count(std::to_string(id)) ? "white" : "red";
        report += Format("\n<color={0}>{1}: {2}</color>", colour, id, description);
    }
    return report;
}

bool LoginUtility::InputGuideInfo(const std::string& uid) {
    const std::string key = uid + "_net_1";
    // The uid comes from outside: it must not reach another file.
    if (uid.empty() || !StorageManager::IsValidDataKey(key)) {
        LogMan::Warning("###### InputGuideInfo: the uid cannot name a save file");
        return false;
    }
    std::optional<std::string> text =
        SaveText(Services::App().PersistentDataPath() + "/GameData/" + key + ".bytes");
    if (!text) return false;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text->data(), text->size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("14")) return false;
    std::vector<std::string> present;
    const rapidjson::Value* map = ObjectMember(doc["14"], "map_1");
    if (const rapidjson::Value* flags = map ? ObjectMember(*map, "flags") : nullptr)
        for (auto& member : flags->GetObject()) present.emplace_back(member.name.GetString());
    LogMan::Info(GuideReport(present));
    return true;
}

net::ParamMap LoginUtility::StringFormatDic(const std::string& param) {
    net::ParamMap out;
    size_t start = 0;
    while (start <= param.size() && !param.empty()) {
        size_t end = param.find(';', start);
        std::string item = param.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t bar = item.find('|');
        if (bar != std::string::npos && item.find('|', bar + 1) == std::string::npos)
            out.Set(item.substr(0, bar), item.substr(bar + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string LoginUtility::EscapeStr(const std::string& input) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\v':
                out += "\\v";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool LoginUtility::EmailIsMatch(const std::string& emailString) {
    return login_detail::MatchesUnicode(R"(^[\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+$)", emailString);
}

}  // namespace cove

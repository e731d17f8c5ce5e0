#include "startup/version_config.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace cove {

rapidjson::Document& VersionConfig::s_Info() {
    static rapidjson::Document info;
    return info;
}

const rapidjson::Value* VersionConfig::GetJson(std::string_view key) {
    const rapidjson::Document& info = s_Info();
    if (!info.IsObject()) return nullptr;
    auto it = info.FindMember(rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
    return it == info.MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value* VersionConfig::Section() {
    const rapidjson::Document& info = s_Info();
    return info.IsObject() ? &info : nullptr;
}

std::optional<std::string> VersionConfig::GetInfo(std::string_view key) {
    const rapidjson::Value* v = GetJson(key);
    if (!v || v->IsNull()) return std::nullopt;
    if (v->IsString()) return std::string(v->GetString(), v->GetStringLength());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v->Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool VersionConfig::SetSection(std::string_view json) {
    rapidjson::Document parsed;
    parsed.Parse(json.data(), json.size());
    if (parsed.HasParseError() || !parsed.IsObject()) return false;
    s_Info().Swap(parsed);
    return true;
}

void VersionConfig::SetSection(rapidjson::Document&& section) {
    s_Info().Swap(section);
}

void VersionConfig::ClearSection() { s_Info().SetNull(); }

void VersionConfig::SetupFTP(int) { FTP_URL = GetInfo("ftp"); }

}  // namespace cove

#include "startup/version_config.h"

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

bool VersionConfig::SetSection(std::string_view json) {
    rapidjson::Document parsed;
    parsed.Parse(json.data(), json.size());
    if (parsed.HasParseError() || !parsed.IsObject()) return false;
    s_Info().Swap(parsed);
    return true;
}

void VersionConfig::ClearSection() { s_Info().SetNull(); }

}  // namespace cove

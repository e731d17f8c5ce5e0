#include "login/sdk_language_manager.h"

#include <rapidjson/document.h>

#include <charconv>

#include "base/console.h"
#include "base/format.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "platform/services.h"

namespace cove {
namespace {

// The id's text as a whole decimal integer.
std::optional<int> IdOf(const rapidjson::Value& v) {
    std::string text;
    if (v.IsString()) {
        text.assign(v.GetString(), v.GetStringLength());
    } else if (v.IsInt()) {
        return v.GetInt();
    } else {
        return std::nullopt;
    }
    int id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return id;
}

bool Fail(const std::string& why) {
    Console::Error("读取登陆SDK多语言文件失败: " + why);
    return false;
}

}  // namespace

bool SDKLanguageManager::InitLanguage() {
    systemLanguage = GetLanguage();
    return ResoleJson(kEnglishFile);
}

bool SDKLanguageManager::ResoleJson(const std::string& fileName) {
    Engine* engine = Engine::Current();
    Resources* resources = engine ? engine->BuiltinResources() : nullptr;
    std::optional<std::string> text = resources ? resources->LoadText(kFolder + fileName) : std::nullopt;
    if (!text) return Fail(kFolder + fileName + " is missing");
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text->data(), text->size());
    if (doc.HasParseError() || !doc.IsArray()) return Fail(fileName + " is not a JSON array");
    for (const auto& item : doc.GetArray()) {
        auto idMember = item.IsObject() ? item.FindMember("id") : item.MemberEnd();
        auto valueMember = item.IsObject() ? item.FindMember("value") : item.MemberEnd();
        if (!item.IsObject() || idMember == item.MemberEnd() || valueMember == item.MemberEnd() ||
            !valueMember->value.IsString())
            return Fail(fileName + ": an item without id or value");
        std::optional<int> id = IdOf(idMember->value);
        if (!id) return Fail(fileName + ": an id that is not an integer");
        std::string value(valueMember->value.GetString(), valueMember->value.GetStringLength());
        if (!languageDic.emplace(*id, std::move(value)).second)
            return Fail(fileName + ": id " + std::to_string(*id) + " repeated");
    }
    return true;
}

std::string SDKLanguageManager::GetLang(int languageId) const {
    auto it = languageDic.find(languageId);
    if (it != languageDic.end()) return it->second;
    Console::Error(Format("Login sdk 未找到 ID: {0} 的多语言", languageId));
    return {};
}

std::string SDKLanguageManager::GetLanguage() const {
    return Services::App().SystemLanguage();
}

}  // namespace cove

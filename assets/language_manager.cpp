#include "assets/language_manager.h"

#include <array>

#include "base/ascii.h"
#include "base/console.h"
#include "base/format.h"
#include "core/log_man.h"
#include "core/player_prefs_ex.h"
#include "engine/node.h"
#include "engine/ui.h"
#include "platform/services.h"

namespace cove {
namespace {

constexpr std::array<std::string_view, LanguageManager::kUnknownLanguage + 1> kLanguageNames = {
    "Afrikaans",
    "Arabic",
    "Basque",
    "Belarusian",
    "Bulgarian",
    "Catalan",
    "Chinese",
    "Czech",
    "Danish",
    "Dutch",
    "English",
    "Estonian",
    "Faroese",
    "Finnish",
    "French",
    "German",
    "Greek",
    "Hebrew",
    "Hungarian",
    "Icelandic",
    "Indonesian",
    "Italian",
    "Japanese",
    "Korean",
    "Latvian",
    "Lithuanian",
    "Norwegian",
    "Polish",
    "Portuguese",
    "Romanian",
    "Russian",
    "SerboCroatian",
    "Slovak",
    "Slovenian",
    "Spanish",
    "Swedish",
    "Thai",
    "Turkish",
    "Ukrainian",
    "Vietnamese",
    "ChineseSimplified",
    "ChineseTraditional",
    "Hindi",
    "Unknown",
};

constexpr std::string_view kAutoMarker = "m_TxtAuto";

}  // namespace

std::string_view LanguageManager::LanguageName(int code) {
    if (code < 0 || code > kUnknownLanguage) return kLanguageNames[kUnknownLanguage];
    return kLanguageNames[static_cast<size_t>(code)];
}

int LanguageManager::LanguageCode(std::string_view name) {
    for (size_t i = 0; i < kLanguageNames.size(); ++i)
        if (kLanguageNames[i] == name) return static_cast<int>(i);
    return kUnknownLanguage;
}

int LanguageManager::DeviceLanguage() {
    return LanguageCode(Services::App().SystemLanguage());
}

void LanguageManager::Init() {
    langConfig = DataConfig::CreateDataConfig(languageConfigPath);
    int stored = 0;
    systemLanguage = PlayerPrefsEx::GetInt(languageKey, stored) ? stored : 0;
    LangFirstRun();
    if (isChange) {
        isChange = false;
        SetLangList();
    }
    languageName = AsciiLower(LanguageName(systemLanguage));
}

void LanguageManager::LangFirstRun() {
    if (systemLanguage > 0) return;
    systemLanguage = DeviceLanguage();
    std::optional<DataRow> row;
    if (langConfig) row = langConfig->GetJsonDataByCoulmnFiled(unityId, std::to_string(systemLanguage));
    if (!row || row->Text("on_off") == "0") {
        std::optional<DataRow> fallback;
        if (langConfig) fallback = langConfig->GetJsonDataByCoulmnFiled("isdefault", "1");
        std::optional<std::string> code = fallback ? fallback->Text(unityId) : std::nullopt;
        int parsed = 0;
        if (!code || !PlayerPrefsEx::ParseInt(*code, parsed)) {
            Console::Error("language_config表缺乏默认语言");
            return;
        }
        systemLanguage = parsed;
    }
    PlayerPrefsEx::SetString(languageKey, std::to_string(systemLanguage));
}

void LanguageManager::SetLangInit() {
    if (!isChange) return;
    isChange = false;
    SetLangList();
}

void LanguageManager::SetLangList() {
    auto table = DataConfig::CreateDataConfig(languagePath);
    if (!table) {
        Console::Error("找不到热更新表");
        return;
    }
    languageList = table->IdList();
    reportedMissing_.clear();
}

void LanguageManager::SetSystemLang(int language) {
    systemLanguage = language;
    PlayerPrefsEx::SetString(languageKey, std::to_string(language));
    isChange = false;
    SetLangList();
}

std::string LanguageManager::GetLang(const std::string& strId) {
    if (strId.empty()) return "LangErr:null";
    if (auto it = languageList.find(strId); it != languageList.end())
        if (auto text = it->second.Text(languageName)) return *text;
    if (reportedMissing_.insert(strId).second) LogMan::Error("###### lang id:" + strId);
    return "LangErr:" + strId;
}

std::string LanguageManager::GetLang(int id) {
    return GetLang(std::to_string(id));
}

std::string LanguageManager::GetLangFormat(const std::string& id, const std::vector<std::string>& keys) {
    std::vector<FormatArg> args(keys.begin(), keys.end());
    return FormatList(GetLang(id), std::span<const FormatArg>(args));
}

void LanguageManager::UpdateUILang(Node* go) {
    if (!go) return;
    for (Text* text : go->GetComponentsInChildren<Text>(true)) {
        const std::string& name = text->node()->name();
        size_t at = name.find(kAutoMarker);
        if (at == std::string::npos) continue;
        text->text = GetLang(name.substr(at + kAutoMarker.size()));
    }
}

}  // namespace cove

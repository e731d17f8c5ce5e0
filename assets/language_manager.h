#pragma once
// Localisation: the display language and the texts of integer ids in it.
//
// Two tables drive it: the language table (supported languages by platform
// language code, which are switched on, which is the default) and the text
// table (one row per text id, one column per lowercased language name). The
// first run takes the device language when the table enables it, else the
// table's default, and stores the choice in the protected preferences.
//
// Main thread only. Lookups never fail loudly: a missing text reads as
// "LangErr:<id>" and is logged once per id.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assets/data_config.h"
#include "core/singleton.h"

namespace cove {

class Node;

class LanguageManager : public Singleton<LanguageManager> {
public:
    static constexpr const char* unityId = "unityid";
    static constexpr const char* languageKey = "Language";
    static constexpr const char* languageConfigPath = "Config/language_config.bytes";
    static constexpr const char* languagePath = "Config/langMult.bytes";
    // Platform language codes run from 0 (Afrikaans) to this one.
    static constexpr int kUnknownLanguage = 43;

    // The language table, the stored choice (or the first-run choice) and,
    // once, the text table.
    void Init() override;

    std::string GetLang(const std::string& strId);
    std::string GetLang(int id);
    // GetLang(id) with {0}, {1}, ... replaced by `keys`.
    std::string GetLangFormat(const std::string& id, const std::vector<std::string>& keys);
    // Every text under `go` (inactive ones too) whose node name holds
    // "m_TxtAuto" gets the text of the id that follows the marker.
    void UpdateUILang(Node* go);

    int GetSystemLang() const { return systemLanguage; }
    const std::string& GetLangName() const { return languageName; }
    // Stores the choice and reloads the text table; the column switches at the next Init.
    void SetSystemLang(int language);
    void SetLangInit();
    void SetLangList();
    void LangFirstRun();

    // The platform name of a language code ("English"); "Unknown" outside the table.
    static std::string_view LanguageName(int code);
    // The code of a platform language name; kUnknownLanguage when not listed.
    static int LanguageCode(std::string_view name);
    // The device's language as a platform code.
    static int DeviceLanguage();

    int systemLanguage = 0;
    std::string languageName;
    // The text table is not loaded yet.
    bool isChange = true;
    DataConfig::RowIndex languageList;
    std::shared_ptr<DataConfig> langConfig;

private:
    // Ids already reported missing, so a screen asking every frame logs once.
    std::set<std::string> reportedMissing_;
};

}  // namespace cove

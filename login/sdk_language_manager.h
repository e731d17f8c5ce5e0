#pragma once
// The login SDK's own texts by integer id, from the built-in JSON resource
// "LoginLanauge/<file>" (an array of {"id": number, "value": text}).
// Main thread only.
#include <map>
#include <string>

#include "core/login_singleton.h"

namespace cove {

class SDKLanguageManager : public LoginSingleton<SDKLanguageManager> {
public:
    // kept: the resource folder is spelt this way in every package
    static constexpr const char* kFolder = "LoginLanauge/";
    static constexpr const char* kEnglishFile = "LoginLanguage_en";

    // Records the system language and loads the English table.
    bool InitLanguage();
    // Adds the file's texts. False, with an error line, when the resource is
    // missing or unreadable or repeats an id (texts before the fault stay).
    bool ResoleJson(const std::string& fileName);
    // The text, or empty text (with an error line naming the id).
    std::string GetLang(int languageId) const;
    std::string GetLanguage() const;

    std::string systemLanguage;
    std::map<int, std::string> languageDic;
};

}  // namespace cove

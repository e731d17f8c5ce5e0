#pragma once
// Settings of the build (endpoint addresses, channel ids, the first scene,
// flags) and the build's secrets (record key, server secrets).
//
// Settings come from a JSON file in the app package: one object whose
// members are strings, numbers or booleans (nested objects are reached with
// "a.b" keys). Secrets never come from packaged files, which get logged
// and copied around: each is read from the environment variable
// "COVE_SECRET_" + the upper-cased name (non-alphanumerics as "_"), or else
// from the secrets file outside the package (a JSON object of strings, set by
// the host, typically in the app home). Secret values are never printed.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cove {

class BuildSettings {
public:
    BuildSettings() = default;

    // Reads the settings file. False (with a console error naming the file)
    // when it is unreadable or not a JSON object; a missing file is false
    // without error when `optional`.
    bool LoadFile(const std::string& path, bool optional = false);
    // Parses settings JSON text; `sourceName` names it in errors.
    bool LoadText(std::string_view json, std::string_view sourceName);
    void SetSecretsFile(std::string path);

    std::optional<std::string> Get(std::string_view key) const;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    int64_t GetInt(std::string_view key, int64_t fallback = 0) const;
    double GetDouble(std::string_view key, double fallback = 0) const;
    bool GetBool(std::string_view key, bool fallback = false) const;
    bool Has(std::string_view key) const { return Get(key).has_value(); }
    void Set(std::string key, std::string value);

    // The secret `name` from the environment or the secrets file.
    std::optional<std::string> GetSecret(std::string_view name) const;
    // The environment variable consulted for a secret name.
    static std::string SecretEnvironmentName(std::string_view name);

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::string secretsFile_;
};

}  // namespace cove

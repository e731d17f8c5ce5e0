#include "platform/build_settings.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "base/console.h"
#include "files/file_utility.h"

namespace cove {

namespace {

// Flattens nested objects into "a.b" keys; scalars become their text.
bool Flatten(const rapidjson::Value& v, const std::string& prefix,
             std::map<std::string, std::string, std::less<>>& out) {
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        std::string key = prefix + it->name.GetString();
        const auto& value = it->value;
        if (value.IsObject()) {
            if (!Flatten(value, key + ".", out)) return false;
        } else if (value.IsString()) {
            out[key] = std::string(value.GetString(), value.GetStringLength());
        } else if (value.IsBool()) {
            out[key] = value.GetBool() ? "true" : "false";
        } else if (value.IsInt64()) {
            out[key] = std::to_string(value.GetInt64());
        } else if (value.IsNumber()) {
            std::ostringstream s;
            s.precision(17);
            s << value.GetDouble();
            out[key] = s.str();
        } else if (!value.IsNull()) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool BuildSettings::LoadFile(const std::string& path, bool optional) {
    auto text = FileUtility::ReadWholeFile(path);
    if (!text) {
        if (!optional) Console::Error("Build settings: cannot read " + path);
        return false;
    }
    return LoadText(*text, path);
}

bool BuildSettings::LoadText(std::string_view json, std::string_view sourceName) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        std::string why =
            doc.HasParseError() ? rapidjson::GetParseError_En(doc.GetParseError()) : "not a JSON object";
        Console::Error("Build settings " + std::string(sourceName) + ": " + why);
        return false;
    }
    std::map<std::string, std::string, std::less<>> values;
    if (!Flatten(doc, "", values)) {
        Console::Error("Build settings " + std::string(sourceName) +
                       ": values must be strings, numbers, booleans or objects");
        return false;
    }
    for (auto& [k, v] : values) values_[k] = v;
    return true;
}

void BuildSettings::SetSecretsFile(std::string path) {
    secretsFile_ = std::move(path);
}

std::optional<std::string> BuildSettings::Get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string BuildSettings::GetString(std::string_view key, std::string_view fallback) const {
    auto v = Get(key);
    return v ? *v : std::string(fallback);
}

int64_t BuildSettings::GetInt(std::string_view key, int64_t fallback) const {
    auto v = Get(key);
    if (!v || v->empty()) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    return *end == '\0' ? n : fallback;
}

double BuildSettings::GetDouble(std::string_view key, double fallback) const {
    auto v = Get(key);
    if (!v || v->empty()) return fallback;
    char* end = nullptr;
    double d = std::strtod(v->c_str(), &end);
    return *end == '\0' ? d : fallback;
}

bool BuildSettings::GetBool(std::string_view key, bool fallback) const {
    auto v = Get(key);
    if (!v) return fallback;
    if (*v == "true" || *v == "1") return true;
    if (*v == "false" || *v == "0") return false;
    return fallback;
}

void BuildSettings::Set(std::string key, std::string value) {
    values_[std::move(key)] = std::move(value);
}

std::string BuildSettings::SecretEnvironmentName(std::string_view name) {
    std::string env = "COVE_SECRET_";
    for (char c : name)
        env += std::isalnum(static_cast<unsigned char>(c))
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                   : '_';
    return env;
}

std::optional<std::string> BuildSettings::GetSecret(std::string_view name) const {
    if (const char* env = std::getenv(SecretEnvironmentName(name).c_str())) return std::string(env);
    if (secretsFile_.empty()) return std::nullopt;
    auto text = FileUtility::ReadWholeFile(secretsFile_);
    if (!text) return std::nullopt;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text->data(), text->size());
    if (doc.HasParseError() || !doc.IsObject()) {
        // The file's content is never echoed: it holds secrets.
        Console::Error("Secrets file " + secretsFile_ + " is not a JSON object");
        return std::nullopt;
    }
    std::string key(name);
    auto it = doc.FindMember(key.c_str());
    if (it == doc.MemberEnd() || !it->value.IsString()) return std::nullopt;
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace cove

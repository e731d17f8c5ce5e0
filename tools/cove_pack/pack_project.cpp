#include "tools/cove_pack/pack_project.h"

#include <rapidjson/document.h>

#include <cctype>

#include "files/un_zip.h"
#include "tools/cove_pack/pack_files.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

using Value = rapidjson::Value;

bool AllDigits(std::string_view text, size_t most) {
    return !text.empty() && text.size() <= most &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The selectors the package's boot reads: the environment's and a server
// selector its run settings set.
bool CheckSelectors(const Environment& env, const std::string& where, std::string& error) {
    std::vector<std::string> selectors{env.urlId};
    for (const auto& [key, value] : env.runSettings)
        if (key == "url_id" && value != -1) selectors.push_back(std::to_string(value));
    for (const auto& selector : selectors)
        if (!env.serverInfo.contains(selector)) {
            error = where + ": the server selector " + selector +
                    " has no member in \"server_info\" (the runtime builds its URL table from it)";
            return false;
        }
    return true;
}

bool ReadText(const Value& obj, const char* name, std::string& out, bool required, std::string& error,
              const std::string& where) {
    auto it = obj.FindMember(name);
    if (it == obj.MemberEnd()) {
        if (required) error = where + ": no member \"" + name + "\"";
        return !required;
    }
    if (it->value.IsString()) {
        out = it->value.GetString();
        return true;
    }
    if (it->value.IsInt64()) {
        out = std::to_string(it->value.GetInt64());
        return true;
    }
    error = where + ": \"" + name + "\" must be a text";
    return false;
}

bool ReadEndpoints(const Value& v, const std::string& where, std::map<std::string, EndpointInfo>& out,
                   std::string& error) {
    if (!v.IsObject()) {
        error = where + " must be an object of endpoints \"1\" to \"4\"";
        return false;
    }
    for (const char* id : {"1", "2", "3", "4"}) {
        auto it = v.FindMember(id);
        if (it == v.MemberEnd() || !it->value.IsObject()) {
            error = where + ": no endpoint \"" + id + "\"";
            return false;
        }
        EndpointInfo e;
        const std::string here = where + "." + id;
        if (!ReadText(it->value, "url", e.url, true, error, here) ||
            !ReadText(it->value, "channel", e.channel, false, error, here))
            return false;
        if (auto f = it->value.FindMember("flag"); f != it->value.MemberEnd()) {
            if (!f->value.IsInt64()) {
                error = here + ": \"flag\" must be an integer";
                return false;
            }
            e.flag = f->value.GetInt64();
        }
        if (it->value.HasMember("secret") || it->value.HasMember("sign")) {
            error = here + ": endpoint secrets belong in the secrets file, not in the project";
            return false;
        }
        out[id] = std::move(e);
    }
    return true;
}

bool ReadEnvironment(const std::string& name, const Value& v, Environment& env, std::string& error) {
    const std::string where = "cove.json: environments." + name;
    if (!v.IsObject()) {
        error = where + " must be an object";
        return false;
    }
    env.name = name;
    if (!ReadText(v, "content", env.content, true, error, where) ||
        !ReadText(v, "key", env.key, false, error, where) ||
        !ReadText(v, "tcp", env.tcp, false, error, where) ||
        !ReadText(v, "url_id", env.urlId, false, error, where))
        return false;
    while (env.content.ends_with("/")) env.content.pop_back();
    auto info = v.FindMember("server_info");
    if (info == v.MemberEnd() || !info->value.IsObject() || info->value.MemberCount() == 0) {
        error = where + ": no \"server_info\" object";
        return false;
    }
    for (const auto& selector : info->value.GetObject())
        if (!ReadEndpoints(selector.value, where + ".server_info." + selector.name.GetString(),
                           env.serverInfo[selector.name.GetString()], error))
            return false;
    if (auto run = v.FindMember("run_settings"); run != v.MemberEnd()) {
        if (!run->value.IsObject()) {
            error = where + ": \"run_settings\" must be an object of integers";
            return false;
        }
        for (const auto& m : run->value.GetObject()) {
            if (!m.value.IsInt64()) {
                error = where + ".run_settings." + m.name.GetString() + " must be an integer";
                return false;
            }
            env.runSettings.emplace_back(m.name.GetString(), m.value.GetInt64());
        }
    } else {
        env.runSettings = {{"res_mode", 2}};
    }
    return CheckSelectors(env, where, error);
}

}  // namespace

bool IsResourceVersion(const std::string& text) {
    if (text.find('.') == std::string::npos) return AllDigits(text, 18);
    size_t parts = 0;
    for (size_t start = 0;; ++parts) {
        const size_t dot = text.find('.', start);
        if (!AllDigits(std::string_view(text).substr(start, dot - start), 9)) return false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts + 1 >= 3;
}

bool IsPlainName(const std::string& text) {
    if (text.empty() || text == "." || text == "..") return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

std::optional<Project> LoadProject(const fs::path& root, std::string& error) {
    auto text = ReadFileBytes(root / "cove.json");
    if (!text) {
        error = "no project file " + (root / "cove.json").string();
        return std::nullopt;
    }
    rapidjson::Document doc;
    std::string parseError;
    if (!ParseJson(doc, *text, "cove.json", parseError) || !doc.IsObject()) {
        error = parseError.empty() ? "cove.json is not a JSON object" : parseError;
        return std::nullopt;
    }
    Project p;
    p.root = root;
    const std::string where = "cove.json";
    if (!ReadText(doc, "package", p.package, true, error, where) ||
        !ReadText(doc, "app_version", p.appVersion, true, error, where) ||
        !ReadText(doc, "res_version", p.resVersion, true, error, where) ||
        !ReadText(doc, "platform", p.platform, false, error, where) ||
        !ReadText(doc, "first_scene", p.firstScene, false, error, where))
        return std::nullopt;
    if (!IsResourceVersion(p.resVersion)) {
        error = where + ": \"res_version\" must be an integer or three or more integers joined by \".\"" +
                " (the runtime compares no other form)";
        return std::nullopt;
    }
    if (unzip::ContainedEntryPath(p.firstScene) != p.firstScene) {
        error = where + ": \"first_scene\" must be a path inside the package";
        return std::nullopt;
    }
    for (const auto& [name, value] : {std::pair{"app_version", &p.appVersion}, {"platform", &p.platform}})
        if (!IsPlainName(*value)) {
            error = where + ": \"" + std::string(name) + "\" must be a plain folder name";
            return std::nullopt;
        }
    if (auto groups = doc.FindMember("groups"); groups != doc.MemberEnd()) {
        if (!groups->value.IsArray() || groups->value.Empty()) {
            error = where + ": \"groups\" must be a list of group names";
            return std::nullopt;
        }
        p.groups.clear();
        for (const auto& g : groups->value.GetArray()) {
            std::string name = g.IsString() ? g.GetString() : g.IsInt64() ? std::to_string(g.GetInt64()) : "";
            if (!IsPlainName(name)) {
                error = where + ": every group must be a plain folder name";
                return std::nullopt;
            }
            p.groups.push_back(name);
        }
    }
    auto envs = doc.FindMember("environments");
    if (envs == doc.MemberEnd() || !envs->value.IsObject() || envs->value.MemberCount() == 0) {
        error = where + ": no \"environments\" object";
        return std::nullopt;
    }
    for (const auto& e : envs->value.GetObject())
        if (!ReadEnvironment(e.name.GetString(), e.value, p.environments[e.name.GetString()], error))
            return std::nullopt;
    return p;
}

bool ApplyAddressOverrides(Environment& env, const std::vector<std::string>& overrides, std::string& error) {
    static const std::map<std::string, std::string> kEndpointOf = {{"uc", "3"}, {"gs", "4"}, {"sdk", "1"}};
    for (const auto& o : overrides) {
        auto eq = o.find('=');
        std::string name = o.substr(0, eq), url = eq == std::string::npos ? "" : o.substr(eq + 1);
        // Only the key endpoint may be cleared ("key="): a build without the lookup.
        if (eq == std::string::npos || (url.empty() && name != "key")) {
            error = "--address " + o + ": expected NAME=URL";
            return false;
        }
        if (name == "content") {
            while (url.ends_with("/")) url.pop_back();
            env.content = url;
        } else if (name == "key") {
            env.key = url;
        } else if (name == "tcp") {
            env.tcp = url;
        } else if (auto it = kEndpointOf.find(name); it != kEndpointOf.end()) {
            for (auto& [selector, endpoints] : env.serverInfo) endpoints[it->second].url = url;
        } else {
            error = "--address " + o + ": NAME is one of content, key, uc, gs, sdk, tcp";
            return false;
        }
    }
    return true;
}

}  // namespace cove::pack

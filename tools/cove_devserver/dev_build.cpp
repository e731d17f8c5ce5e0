#include "tools/cove_devserver/dev_build.h"

#include <rapidjson/document.h>
#include <sys/stat.h>

#include <cstdio>

#include "files/file_utility.h"

namespace cove::devserver {
namespace {

bool ParseFile(const std::filesystem::path& path, rapidjson::Document& doc, std::string* error) {
    auto text = FileUtility::ReadWholeFile(path.string());
    if (!text) {
        *error = "cannot read " + path.string();
        return false;
    }
    doc.Parse<rapidjson::kParseIterativeFlag>(text->c_str(), text->size());
    if (doc.HasParseError() || !doc.IsObject()) {
        *error = path.string() + " is not a JSON object";
        return false;
    }
    return true;
}

std::string Str(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return {};
    if (it->value.IsString()) return std::string(it->value.GetString(), it->value.GetStringLength());
    if (it->value.IsInt64()) return std::to_string(it->value.GetInt64());
    return {};
}

bool LoadServers(const std::filesystem::path& file, DevBuild& build, std::string* error) {
    rapidjson::Document doc;
    if (!ParseFile(file, doc, error)) return false;
    build.env = Str(doc, "env");
    build.package = Str(doc, "package");
    build.appVersion = Str(doc, "app_version");
    build.resVersion = Str(doc, "res_version");
    build.platform = Str(doc, "platform");
    build.urlId = Str(doc, "url_id");
    if (build.urlId.empty()) build.urlId = "0";
    for (const char* name : {"content", "key", "uc", "gs", "sdk"}) build.urls[name] = Str(doc, name);
    build.tcp = Str(doc, "tcp");
    build.configListing = Str(doc, "config_files");
    if (build.configListing.empty()) build.configListing = "config_files.json";
    if (auto it = doc.FindMember("groups"); it != doc.MemberEnd() && it->value.IsArray())
        for (const auto& g : it->value.GetArray())
            if (g.IsString()) build.groups.emplace_back(g.GetString());
    if (build.groups.empty()) build.groups.push_back("0");
    if (build.appVersion.empty()) {
        *error = file.string() + ": \"app_version\" is missing";
        return false;
    }
    return true;
}

bool LoadSecrets(const std::filesystem::path& file, DevBuild& build, std::string* error) {
    rapidjson::Document doc;
    if (!ParseFile(file, doc, error)) return false;
    build.recordKey = Str(doc, "record_key");
    auto info = doc.FindMember("server_info");
    if (info == doc.MemberEnd() || !info->value.IsObject()) {
        *error = file.string() + ": \"server_info\" is missing";
        return false;
    }
    auto selected = info->value.FindMember(build.urlId.c_str());
    if (selected == info->value.MemberEnd() || !selected->value.IsObject()) {
        *error = file.string() + ": \"server_info\" has no entry for url_id " + build.urlId;
        return false;
    }
    for (const auto& entry : selected->value.GetObject()) {
        if (!entry.value.IsObject()) continue;
        auto flag = entry.value.FindMember("flag");
        build.secrets[entry.name.GetString()] = EndpointSecret{
            Str(entry.value, "secret"), Str(entry.value, "sign"), Str(entry.value, "channel"),
            flag != entry.value.MemberEnd() && flag->value.IsInt64() ? flag->value.GetInt64() : -1};
    }
    // The login SDK, the user centre and the game data server sign with these.
    for (const char* needed : {"1", "3", "4"})
        if (!build.secrets.count(needed)) {
            *error =
                file.string() + ": \"server_info\".\"" + build.urlId + "\" has no entry \"" + needed + "\"";
            return false;
        }
    return true;
}

// The listing names files by folder and name; both become parts of a path,
// so neither may step out of the config folder.
bool SafePart(const std::string& part) {
    return !part.empty() && part != "." && part != ".." && part.find_first_of("/\\") == std::string::npos &&
           part.find('\0') == std::string::npos;
}

// A folder may have several parts ("Config/comm": the tables' folder below
// the hot-data folder, where the runtime's table map looks), each a safe one.
bool SafeFolder(const std::string& folder) {
    size_t start = 0;
    for (size_t slash; (slash = folder.find('/', start)) != std::string::npos; start = slash + 1)
        if (!SafePart(folder.substr(start, slash - start))) return false;
    return SafePart(folder.substr(start));
}

bool LoadConfigListing(const std::filesystem::path& file, DevBuild& build, std::string* error) {
    rapidjson::Document doc;
    if (!ParseFile(file, doc, error)) return false;
    build.configVersion = Str(doc, "ver");
    auto folders = doc.FindMember("folders");
    if (folders == doc.MemberEnd() || !folders->value.IsObject()) return true;
    for (const auto& folder : folders->value.GetObject()) {
        std::string folderName = folder.name.GetString();
        // "ver" and "confver" are members of the listing reply itself.
        if (!SafeFolder(folderName) || folderName.find('|') != std::string::npos || folderName == "ver" ||
            folderName == "confver" || !folder.value.IsObject()) {
            *error = file.string() + ": bad folder entry \"" + folderName + "\"";
            return false;
        }
        build.configFolders.push_back(folderName);
        for (const auto& f : folder.value.GetObject()) {
            std::string name = f.name.GetString();
            if (!SafePart(name) || !f.value.IsString()) {
                *error = file.string() + ": bad file entry \"" + folderName + "/" + name + "\"";
                return false;
            }
            build.configFiles.push_back(ConfigFile{folderName, name, f.value.GetString()});
        }
    }
    return true;
}

}  // namespace

std::optional<Endpoint> ParseEndpoint(const std::string& text) {
    std::string rest = text;
    if (rest.rfind("http://", 0) == 0) rest = rest.substr(7);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.find('/') != std::string::npos) return std::nullopt;
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    Endpoint out;
    out.host = rest.substr(0, colon);
    if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
    std::string port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    out.port = std::stoi(port);
    if (out.port > 65535) return std::nullopt;
    return out;
}

const EndpointSecret* DevBuild::Secret(const std::string& entry) const {
    auto it = secrets.find(entry);
    return it == secrets.end() ? nullptr : &it->second;
}

const ConfigFile* DevBuild::FindConfig(const std::string& folderSlashName) const {
    for (const auto& f : configFiles)
        if (f.folder + "/" + f.name == folderSlashName) return &f;
    return nullptr;
}

std::optional<DevBuild> LoadDevBuild(const std::filesystem::path& dir, std::string* error) {
    DevBuild build;
    build.root = dir;
    build.contentDir = dir / "content";
    build.configDir = dir / "servers" / "config";
    const auto servers = dir / "servers";
    if (!LoadServers(servers / "servers.json", build, error)) return std::nullopt;
    if (!LoadSecrets(servers / "secrets.json", build, error)) return std::nullopt;
    struct stat st {};
    if (::stat((servers / "secrets.json").c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        std::fprintf(stderr, "cove-devserver: warning: %s is readable by others (expected mode 0600)\n",
                     (servers / "secrets.json").c_str());
    if (!SafePart(build.configListing)) {
        *error = "servers.json: \"config_files\" must name a file beside it";
        return std::nullopt;
    }
    if (std::filesystem::exists(servers / build.configListing) &&
        !LoadConfigListing(servers / build.configListing, build, error))
        return std::nullopt;
    return build;
}

}  // namespace cove::devserver

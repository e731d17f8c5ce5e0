#pragma once
// A game project as `cove-pack build` reads it (tools/cove_pack/README.md):
//
//   cove.json    the package id, versions, platform, groups, environments
//   scripts/     Lua modules ("ui/login.lua" is the module ui.login)
//   config/      JSON tables by folder ("comm/item.json", "s1/shop.json")
//   assets/      bundle sources (a folder holding "Assets/ResPackage", or
//                the ResPackage folder itself)
//   resources/   built-in resources copied into the package
//
// No key or endpoint secret belongs in the project: those come from the
// secrets file written by `cove-pack keys`.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cove::pack {

struct EndpointInfo {
    std::string url;
    std::string channel;
    int64_t flag = 0;
};

struct Environment {
    std::string name;
    std::string content;  // the content server's base URL, the record's "ftp"
    std::string key;      // the development key endpoint's base URL, or empty
    std::string tcp;      // host:port of the game connection
    std::string urlId = "0";
    // selector -> endpoint ("1".."4") -> address, channel and flag
    std::map<std::string, std::map<std::string, EndpointInfo>> serverInfo;
    // run settings (key -> integer) written into "test_inf.bytes"
    std::vector<std::pair<std::string, int64_t>> runSettings;
};

struct Project {
    std::filesystem::path root;
    std::string package;
    std::string appVersion;
    std::string resVersion;
    std::string platform = "Android";
    std::vector<std::string> groups{"0"};
    std::string firstScene = "Scenes/Boot.scene";
    std::map<std::string, Environment> environments;
};

// Reads PROJECT/cove.json; errors name the member that is wrong.
std::optional<Project> LoadProject(const std::filesystem::path& root, std::string& error);

// Applies "NAME=URL" overrides (NAME: content, key, uc, gs, sdk, tcp) to an
// environment; uc, gs and sdk set endpoints 3, 4 and 1 of every selector.
bool ApplyAddressOverrides(Environment& env, const std::vector<std::string>& overrides, std::string& error);

// Whether a version text is usable as one folder name on the content server.
bool IsPlainName(const std::string& text);
// Whether a text is a resource version the runtime compares: an integer, or
// three or more integers joined by ".".
bool IsResourceVersion(const std::string& text);

}  // namespace cove::pack

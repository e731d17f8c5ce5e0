#pragma once
// What a content build hands the dev server: the content tree, the server
// table of its development environment, the endpoints' secrets and the
// per-file config listing. Read once at start; immutable afterwards.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cove::devserver {

// A base URL split into what the listener needs.
struct Endpoint {
    std::string host;  // as written in the URL ("127.0.0.1", "localhost")
    int port = 0;      // 0: any free port
};

// Parses "http://HOST:PORT" (no path) or "HOST:PORT"; none when malformed.
std::optional<Endpoint> ParseEndpoint(const std::string& text);

// One entry ("1" to "4") of the record's server table.
struct EndpointSecret {
    std::string secret;
    std::string sign;
    std::string channel;
    // The table's "flag": its last digit 1 makes the entry POST-signed (the
    // client signs with `sign` and adds no "channel"); -1 when the build
    // does not say.
    int64_t flag = -1;

    bool PostSigned(bool byDefault) const { return flag < 0 ? byDefault : flag % 10 == 1; }
};

struct ConfigFile {
    std::string folder;
    std::string name;
    std::string digest;  // lowercase hex, as the listing gives it
};

struct DevBuild {
    std::filesystem::path root;
    std::filesystem::path contentDir;  // root/content
    std::filesystem::path configDir;   // root/servers/config

    std::string env, package, appVersion, resVersion, platform, urlId;
    std::vector<std::string> groups;

    // Base URLs as the build's server table gives them; "key" may be empty.
    std::map<std::string, std::string> urls;  // "content", "key", "uc", "gs", "sdk"
    std::string tcp;                          // "host:port"
    std::string configListing;                // file name under servers/

    std::string recordKey;
    // The endpoints of the selector `urlId`: "1" login SDK, "2" auxiliary,
    // "3" user centre, "4" game data server.
    std::map<std::string, EndpointSecret> secrets;

    std::string configVersion;
    std::vector<std::string> configFolders;  // in listing order
    std::vector<ConfigFile> configFiles;     // in listing order

    const EndpointSecret* Secret(const std::string& entry) const;
    const ConfigFile* FindConfig(const std::string& folderSlashName) const;
};

// Reads DIR/servers/{servers,secrets,config_files}.json. On failure: none and
// `error` names the file and what is wrong (never a secret's value).
std::optional<DevBuild> LoadDevBuild(const std::filesystem::path& dir, std::string* error);

}  // namespace cove::devserver

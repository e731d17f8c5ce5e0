#include "tools/cove_devserver/user_centre.h"

#include "tools/cove_devserver/dev_crypto.h"

namespace cove::devserver {

UserCentre::UserCentre(ServiceContext& context) : HttpService("uc", context) {
    Get("/login", [this](const httplib::Request& req) { return Login(req, false); });
    Get("/loginen2", [this](const httplib::Request& req) { return Login(req, true); });
    Get("/debug/vercheckperfile", [this](const httplib::Request& req) { return ConfigList(req); });
    Get("/debug/verupdateperfile", [this](const httplib::Request& req) { return ConfigFileBytes(req); });
}

std::optional<Reply> UserCentre::Refusal(const httplib::Request& req, Params& params) const {
    const EndpointSecret* secret = context_.build.Secret("3");
    if (!secret) return JsonError(500, 500, "no secret for endpoint 3", params);
    const Signing signing = SigningOf(*secret, false);
    return CheckSignedQuery(req, params, *signing.key, signing.channel, context_.options);
}

Reply UserCentre::Login(const httplib::Request& req, bool viaSdk) {
    Params params = QueryParams(req);
    if (auto refused = Refusal(req, params)) return *refused;
    const std::string* uid = FindParam(params, "uid");
    if (!uid || uid->empty()) return JsonError(400, kResultBadRequest, "missing uid", params);

    std::string name;
    if (viaSdk) {
        auto account = context_.store.SdkTokenAccount(*uid);
        if (!account) {
            Reply r = JsonError(200, kResultUnknownToken, "unknown login SDK token", params);
            context_.log.Event("uc refused /loginen2: unknown login SDK token");
            return r;
        }
        name = "sdk-" + std::to_string(*account);
    } else {
        // The device token names the player; only a digest of it is kept.
        name = "device-" + Sha256Hex(*uid).substr(0, 12);
    }
    const int64_t user = context_.store.UserFor(name);
    const std::string token = context_.store.NewSession(user);
    if (user == 0 || token.empty()) return JsonError(500, 500, "cannot store the session", params);
    const std::string group = context_.build.groups.empty() ? "0" : context_.build.groups.front();
    return JsonOk("{\"token\":" + JsonString(token) + ",\"userGroup\":" + JsonString(group) +
                      ",\"userId\":" + std::to_string(user) + "}",
                  params);
}

std::string UserCentre::ConfigListJson(const DevBuild& build) {
    std::string ver;
    for (const auto& folder : build.configFolders) ver += (ver.empty() ? "" : "|") + folder;
    std::string out = "{\"ver\":" + JsonString(ver) + ",\"confver\":" + JsonString(build.configVersion);
    for (const auto& folder : build.configFolders) {
        out += "," + JsonString(folder) + ":{";
        bool first = true;
        for (const auto& f : build.configFiles) {
            if (f.folder != folder) continue;
            out += (first ? "" : ",") + JsonString(f.name) + ":" + JsonString(f.digest);
            first = false;
        }
        out += "}";
    }
    return out + "}";
}

Reply UserCentre::ConfigList(const httplib::Request& req) {
    Params params = QueryParams(req);
    if (auto refused = Refusal(req, params)) return *refused;
    if (!FindParam(params, "version")) return JsonError(400, kResultBadRequest, "missing version", params);
    return JsonOk(ConfigListJson(context_.build), params);
}

Reply UserCentre::ConfigFileBytes(const httplib::Request& req) {
    Params params = QueryParams(req);
    if (auto refused = Refusal(req, params)) return *refused;
    const std::string* path = FindParam(params, "confver");
    if (!path) return JsonError(400, kResultBadRequest, "missing confver", params);
    // Only files the listing names are served, so "confver" never becomes a
    // path of its own.
    const ConfigFile* file = context_.build.FindConfig(*path);
    if (!file) return JsonError(404, 404, "no such config file", params);
    Reply r;
    r.contentType = "application/octet-stream";
    r.file = context_.build.configDir / file->folder / file->name;
    std::error_code ec;
    r.fileSize = static_cast<int64_t>(std::filesystem::file_size(*r.file, ec));
    if (ec) return JsonError(404, 404, "config file missing from the build", params);
    r.logParams = params;
    return r;
}

}  // namespace cove::devserver

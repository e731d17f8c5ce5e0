#include "tests/login/login_sdk_server.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/md5_tools.h"

namespace cove::test {
namespace {

using Params = std::multimap<std::string, std::string>;

std::set<std::string> Keys(const Params& params) {
    std::set<std::string> keys;
    for (const auto& [key, value] : params) keys.insert(key);
    return keys;
}

// The parameter sets each route accepts beyond the common four.
std::vector<std::set<std::string>> Accepted(const std::string& path) {
    if (path == "/register") return {{"email", "pass", "lang"}};
    if (path == "/login") return {{"user_sign"}, {"gg_sign"}, {"fb_sign"}, {"ap_sign"}, {"email", "pass"}};
    if (path == "/findmypass") return {{"email"}, {"email", "code", "newpass"}};
    if (path == "/binding") return {{"token", "fb_sign"}, {"token", "gg_sign"}, {"token", "ap_sign"}};
    return {};
}

bool IsRecentTimeStamp(const std::string& text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const long long sent = std::stoll(text);
    return sent <= now + 1 && sent > now - 86400;
}

}  // namespace

LoginSdkServer::LoginSdkServer() {
    for (const char* path : {"/register", "/login", "/resetpass", "/findmypass", "/binding"}) Route(path);
    server_.Reply("/loginen2", 200,
                  R"({"info":{"result":"0"},"data":{"token":"game-token","userGroup":"1"}})");
}

std::vector<SeenRequest> LoginSdkServer::Requests() const {
    std::vector<SeenRequest> out;
    for (const SeenRequest& request : server_.Requests())
        if (request.path != "/loginen2") out.push_back(request);
    return out;
}

std::vector<SeenRequest> LoginSdkServer::UserCentreRequests() const {
    std::vector<SeenRequest> out;
    for (const SeenRequest& request : server_.Requests())
        if (request.path == "/loginen2") out.push_back(request);
    return out;
}

void LoginSdkServer::SetReply(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(body);
}

std::vector<std::string> LoginSdkServer::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

std::string LoginSdkServer::ExpectedSign(const Params& params) {
    std::vector<std::pair<std::string, std::string>> sorted;
    for (const auto& entry : params)
        if (entry.first != "sig") sorted.push_back(entry);
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const auto& [key, value] : sorted) text += key + "=" + value;
    return MD5Tools::NetMD5(text + kSecret);
}

std::string LoginSdkServer::Check(const std::string& path, const Params& params) const {
    for (const auto& [key, value] : params)
        if (params.count(key) != 1) return "parameter " + key + " repeated";
    auto value = [&](const char* key) {
        auto it = params.find(key);
        return it == params.end() ? std::string() : it->second;
    };
    if (value("version") != "1.0") return "version is not 1.0";
    if (value("channel") != kChannel) return "wrong channel";
    if (!IsRecentTimeStamp(value("timestamp"))) return "timestamp is not a recent decimal Unix time";
    if (path == "/register" && (!params.count("lang") || !value("lang").empty()))
        return "register without empty lang";
    if (value("sig") != ExpectedSign(params)) return "bad signature";
    std::set<std::string> own = Keys(params);
    for (const char* common : {"version", "channel", "timestamp", "sig"}) own.erase(common);
    for (const auto& accepted : Accepted(path))
        if (own == accepted) return {};
    std::string listed;
    for (const auto& key : own) listed += key + " ";
    return "unexpected parameter set: " + listed;
}

void LoginSdkServer::Route(const std::string& path) {
    server_.Get(path, [this, path](const httplib::Request& req, httplib::Response& res) {
        Params params(req.params.begin(), req.params.end());
        std::string fault = Check(path, params);
        std::lock_guard lock(mutex_);
        if (!fault.empty()) {
            faults_.push_back(path + ": " + fault);
            res.set_content(R"({"info":{"result":"9001"}})", "application/json");
            return;
        }
        auto reply = replies_.find(path);
        res.set_content(reply == replies_.end() ? R"({"info":{"result":"0"}})" : reply->second,
                        "application/json");
    });
}

}  // namespace cove::test

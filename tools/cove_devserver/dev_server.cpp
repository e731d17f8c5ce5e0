#include "tools/cove_devserver/dev_server.h"

#include <rapidjson/document.h>


#include "files/file_utility.h"
#include "platform/desktop/private_file.h"
#include "tools/cove_devserver/dev_crypto.h"
#include "tools/cove_devserver/status_page.h"

namespace cove::devserver {
namespace {

constexpr const char* kAdminFile = "admin.json";

std::optional<Endpoint> EndpointFor(const std::string& url, bool freePort, std::string* error,
                                    const std::string& what) {
    auto endpoint = ParseEndpoint(url);
    if (!endpoint) {
        *error = "servers.json: \"" + what + "\" is not http://host:port (" + url + ")";
        return std::nullopt;
    }
    if (freePort) endpoint->port = 0;
    return endpoint;
}

}  // namespace

std::string Addresses::ToJson() const {
    return "{\"content\":" + JsonString(content) + ",\"key\":" + JsonString(key) +
           ",\"uc\":" + JsonString(uc) + ",\"gs\":" + JsonString(gs) + ",\"sdk\":" + JsonString(sdk) +
           ",\"tcp\":" + JsonString(tcp) + "}";
}

DevServer::DevServer(DevServerOptions options) : options_(std::move(options)) {
    if (options_.dataDir.empty()) options_.dataDir = options_.buildDir / "devserver-data";
}

DevServer::~DevServer() {
    Stop();
}

bool DevServer::StartHttp(HttpService& service, const std::string& url, std::string* error) {
    auto endpoint = EndpointFor(url, options_.freePorts, error, service.Name());
    return endpoint && service.Start(*endpoint, error);
}

bool DevServer::Start(std::string* error) {
    build_ = LoadDevBuild(options_.buildDir, error);
    if (!build_) return false;
    // The state holds password hashes and the log holds recovery codes: the
    // folder is the user's alone.
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    std::filesystem::permissions(options_.dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    store_ = DevStore::Open(options_.dataDir, error);
    if (!store_) return false;
    log_ = std::make_unique<RequestLog>(options_.dataDir, options_.echoLog);
    faults_ = std::make_unique<FaultBook>(options_.seed);
    for (const auto& spec : options_.faults) {
        auto rule = ParseFaultRule(spec, error);
        if (!rule) return false;
        faults_->Add(*rule);
    }
    context_ = std::make_unique<ServiceContext>(
        ServiceContext{*build_, *store_, *log_, *faults_, options_.service, stopping_});
    adminToken_ = RandomHex(16);

    AdminHooks hooks;
    hooks.token = adminToken_;
    hooks.statusHtml = [this] { return StatusHtml(); };
    hooks.stateJson = [this] { return StateJson(); };
    hooks.command = [this](const std::string& c, const httplib::Request& r) { return AdminCommand(c, r); };
    content_ = std::make_unique<ContentService>(*context_, std::move(hooks));
    uc_ = std::make_unique<UserCentre>(*context_);
    gs_ = std::make_unique<GameDataService>(*context_);
    sdk_ = std::make_unique<LoginSdkService>(*context_);
    tcp_ = std::make_unique<TcpGameServer>(*context_, options_.tcp);
    started_ = true;

    if (!StartHttp(*content_, build_->urls["content"], error)) return false;
    if (options_.service.devKeys) {
        if (build_->urls["key"].empty()) {
            *error = "--dev-keys: the build's server table has no \"key\" address";
            return false;
        }
        key_ = std::make_unique<KeyService>(*context_);
        if (!StartHttp(*key_, build_->urls["key"], error)) return false;
    }
    if (!StartHttp(*uc_, build_->urls["uc"], error) || !StartHttp(*gs_, build_->urls["gs"], error) ||
        !StartHttp(*sdk_, build_->urls["sdk"], error))
        return false;
    auto tcpEndpoint = EndpointFor(build_->tcp, options_.freePorts, error, "tcp");
    if (!tcpEndpoint || !tcp_->Start(*tcpEndpoint, error)) return false;

    addresses_ = Addresses{content_->BaseUrl(), key_ ? key_->BaseUrl() : std::string(),
                           uc_->BaseUrl(),      gs_->BaseUrl(),
                           sdk_->BaseUrl(),     tcp_->Address()};
    const std::string admin =
        "{\"url\":" + JsonString(addresses_.content) + ",\"token\":" + JsonString(adminToken_) + "}";
    if (!desktop::WritePrivateFile((options_.dataDir / kAdminFile).string(), admin)) {
        *error = "cannot write " + (options_.dataDir / kAdminFile).string();
        return false;
    }
    if (!options_.addressesFile.empty()) {
        // Renamed into place whole: a reader polling for the file never sees half of it.
        if (!FileUtility::SafeWriteAllText(options_.addressesFile.string(), addresses_.ToJson() + "\n")) {
            *error = "cannot write " + options_.addressesFile.string();
            return false;
        }
    }
    log_->Event("started: " + addresses_.ToJson());
    return true;
}

void DevServer::Stop() {
    if (!started_) return;
    started_ = false;
    stopping_.store(true);
    for (HttpService* s :
         std::initializer_list<HttpService*>{content_.get(), key_.get(), uc_.get(), gs_.get(), sdk_.get()})
        if (s) s->Stop();
    if (tcp_) tcp_->Stop();
    std::error_code ec;
    std::filesystem::remove(options_.dataDir / kAdminFile, ec);
    if (log_) log_->Event("stopped");
}

Reply DevServer::AdminCommand(const std::string& command, const httplib::Request& req) {
    Params logged = QueryParams(req);
    if (command == "restart") {
        const std::string user = req.get_param_value("user");
        if (user.empty() || !store_->RequestRestart(user))
            return JsonError(404, 404, "no such user: " + user, logged);
        log_->Event("ctl: restart ordered for user " + user);
        return JsonOk("{\"user\":" + JsonString(user) + "}", logged);
    }
    if (command == "fault") {
        std::string error;
        auto rule = ParseFaultRule(req.body, &error);
        if (!rule) return JsonError(400, 400, error, logged);
        const int id = faults_->Add(*rule);
        log_->Event("ctl: fault " + std::to_string(id) + " " + rule->Describe());
        return JsonOk("{\"id\":" + std::to_string(id) + "}", logged);
    }
    if (command == "clear") {
        const std::string server = req.get_param_value("server");
        faults_->Clear(server);
        log_->Event("ctl: faults cleared" + (server.empty() ? std::string() : " for " + server));
        return JsonOk("{}", logged);
    }
    return JsonError(404, 404, "unknown admin command " + command, logged);
}

std::string DevServer::StateJson() {
    std::string faults = "[";
    for (const auto& rule : faults_->Rules())
        faults += (faults.size() > 1 ? "," : "") + JsonString(rule.Describe());
    faults += "]";
    std::string users = "[";
    for (const auto& u : store_->Users(100))
        users += (users.size() > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(u.id) +
                 ",\"name\":" + JsonString(u.name) + ",\"restart\":" + (u.restartPending ? "true" : "false") +
                 ",\"saves\":" + std::to_string(u.saves) + "}";
    users += "]";
    return "{\"addresses\":" + addresses_.ToJson() + ",\"faults\":" + faults + ",\"users\":" + users +
           ",\"tcp_connections\":" + std::to_string(tcp_ ? tcp_->Connections() : 0) + "}";
}

std::string DevServer::StatusHtml() {
    StatusData data;
    data.addresses = {{"content", addresses_.content}, {"key", addresses_.key}, {"uc", addresses_.uc},
                      {"gs", addresses_.gs},           {"sdk", addresses_.sdk}, {"tcp", addresses_.tcp}};
    for (const auto& rule : faults_->Rules()) data.faults.push_back(rule.Describe());
    data.users = store_->Users(100);
    data.accounts = store_->Accounts(100);
    data.saves = store_->Saves(100);
    data.requests = log_->Recent();
    data.tcpConnections = tcp_ ? tcp_->Connections() : 0;
    data.package = build_->package;
    data.appVersion = build_->appVersion;
    data.contentVersion = build_->resVersion;
    return RenderStatusPage(data);
}

std::optional<AdminAccess> ReadAdminAccess(const std::filesystem::path& dataDir, std::string* error) {
    std::optional<std::string> text = FileUtility::ReadWholeFile((dataDir / kAdminFile).string());
    if (!text) {
        *error = "no running dev server found: " + (dataDir / kAdminFile).string() + " is missing";
        return std::nullopt;
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text->c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("url") || !doc["url"].IsString() ||
        !doc.HasMember("token") || !doc["token"].IsString()) {
        *error = (dataDir / kAdminFile).string() + " is damaged";
        return std::nullopt;
    }
    return AdminAccess{doc["url"].GetString(), doc["token"].GetString()};
}

}  // namespace cove::devserver

#pragma once
// cove-devserver as a library: every server of a content build on the
// addresses of its server table (or on free ports), one state file, one
// request log, one fault book, and the admin side that `ctl` talks to.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/cove_devserver/content_service.h"
#include "tools/cove_devserver/dev_build.h"
#include "tools/cove_devserver/dev_store.h"
#include "tools/cove_devserver/faults.h"
#include "tools/cove_devserver/game_data_service.h"
#include "tools/cove_devserver/key_service.h"
#include "tools/cove_devserver/login_sdk_service.h"
#include "tools/cove_devserver/request_log.h"
#include "tools/cove_devserver/tcp_game_server.h"
#include "tools/cove_devserver/user_centre.h"

namespace cove::devserver {

struct DevServerOptions {
    std::filesystem::path buildDir;
    std::filesystem::path dataDir;        // empty: buildDir/devserver-data
    std::filesystem::path addressesFile;  // empty: not written
    bool freePorts = false;               // every server on a free port, whatever the table says
    uint64_t seed = 1;
    std::vector<std::string> faults;  // fault specs (faults.h)
    ServiceOptions service;
    TcpOptions tcp;
    bool echoLog = true;  // the server log also on stderr
};

// The base URLs the servers listen on ("key" empty without --dev-keys) and
// the TCP server's host:port.
struct Addresses {
    std::string content, key, uc, gs, sdk, tcp;
    std::string ToJson() const;
};

class DevServer {
public:
    explicit DevServer(DevServerOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    bool Start(std::string* error);
    // Idempotent; returns once every server has stopped.
    void Stop();

    const Addresses& addresses() const { return addresses_; }
    const DevBuild& build() const { return *build_; }
    DevStore& store() { return *store_; }
    FaultBook& faults() { return *faults_; }
    RequestLog& log() { return *log_; }
    const std::filesystem::path& dataDir() const { return options_.dataDir; }

    std::string StatusHtml();
    std::string StateJson();

private:
    Reply AdminCommand(const std::string& command, const httplib::Request& req);
    bool StartHttp(HttpService& service, const std::string& url, std::string* error);

    DevServerOptions options_;
    std::optional<DevBuild> build_;
    std::unique_ptr<DevStore> store_;
    std::unique_ptr<RequestLog> log_;
    std::unique_ptr<FaultBook> faults_;
    std::atomic<bool> stopping_{false};
    std::unique_ptr<ServiceContext> context_;
    std::string adminToken_;

    std::unique_ptr<ContentService> content_;
    std::unique_ptr<KeyService> key_;
    std::unique_ptr<UserCentre> uc_;
    std::unique_ptr<GameDataService> gs_;
    std::unique_ptr<LoginSdkService> sdk_;
    std::unique_ptr<TcpGameServer> tcp_;
    Addresses addresses_;
    bool started_ = false;
};

// The admin file a running server leaves in its data folder (0600): the
// content server's base URL and the admin token.
struct AdminAccess {
    std::string url;
    std::string token;
};
std::optional<AdminAccess> ReadAdminAccess(const std::filesystem::path& dataDir, std::string* error);

}  // namespace cove::devserver

#include "tools/cove_devserver/ctl_client.h"

#include "tools/cove_devserver/http_lib.h"

#include "tools/cove_devserver/dev_server.h"

namespace cove::devserver {

CtlResult RunCtl(const std::filesystem::path& dataDir, const std::string& command,
                 const std::string& argument) {
    std::string error;
    auto access = ReadAdminAccess(dataDir, &error);
    if (!access) return {false, error};
    httplib::Client client(access->url);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    httplib::Headers headers{{"X-Cove-Admin", access->token}};
    auto send = [&]() -> httplib::Result {
        if (command == "state") return client.Get("/_admin/state", headers);
        if (command == "fault") return client.Post("/_admin/fault", headers, argument, "text/plain");
        httplib::Params params;
        if (!argument.empty()) params.emplace(command == "restart" ? "user" : "server", argument);
        return client.Post(
            ("/_admin/" + command + "?" + httplib::detail::params_to_query_str(params)).c_str(), headers, "",
            "text/plain");
    };
    if (command != "state" && command != "fault" && command != "restart" && command != "clear")
        return {false, "unknown ctl command " + command};
    httplib::Result result = send();
    if (!result) return {false, "no answer from " + access->url + ": " + httplib::to_string(result.error())};
    return {result->status == 200, result->body};
}

}  // namespace cove::devserver

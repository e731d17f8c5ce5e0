#pragma once
// `cove-devserver ctl`: commands to a running dev server, through the admin
// routes of its content port (loopback, with the token of its admin file).
#include <filesystem>
#include <string>

namespace cove::devserver {

struct CtlResult {
    bool ok = false;
    std::string text;  // the server's reply, or why there was none
};

// `command` is "restart", "fault", "clear" or "state"; `argument` the user,
// the fault spec or the server name.
CtlResult RunCtl(const std::filesystem::path& dataDir, const std::string& command,
                 const std::string& argument);

}  // namespace cove::devserver

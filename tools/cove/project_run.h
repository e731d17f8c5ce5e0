#pragma once
// `cove run PROJECT [host flags]`: from source to a running game in one
// command.
//
//   1. the keys: --secrets FILE, or made once per package under the user's
//      configuration folder ($XDG_CONFIG_HOME or ~/.config)/cove/keys/
//      <package>.json, mode 0600;
//   2. the content, built incrementally into WORK/build with the addresses
//      of this run's servers and a resource version one step above the
//      last build's, so that every build is an update;
//   3. the device: WORK/device/package, a copy of the first build's package
//      (again after --reinstall, or when the servers' ports had to change),
//      and its app home WORK/device/home; the device never shares files
//      with the build output, so a rebuild reaches it only as an update;
//   4. cove-devserver on the build with the development key endpoint, on
//      ports kept per project while they stay free (WORK/ports.json);
//   5. cove-host on the device, the login pressed for it (--click
//      btn_login), with every flag `cove run` does not know itself.
//
// The build gets one table the project does not hold, "cove_servers"
// (Config/comm/cove_servers.bytes, one row): the servers' addresses
// ("content", "key", "uc", "gs", "sdk" as URLs, "tcp_host" and "tcp_port"),
// so that scripts can talk to this run's servers.
//
// WORK is --work, or ($XDG_CACHE_HOME or ~/.cache)/cove/<package>. The exit
// code is cove-host's. With --watch, a saved change to the project is
// rebuilt and the changed scripts and tables are handed to the running
// game (cove-host --reload-commands); a change that does not build prints
// its errors (file:line) and the game runs on as it was.
#include <filesystem>
#include <string>
#include <vector>

namespace cove::tools {

struct RunOptions {
    std::filesystem::path project;
    std::filesystem::path secrets;  // empty: the per-package keys file
    std::filesystem::path work;     // empty: the per-package cache folder
    bool watch = false;
    bool reinstall = false;
    std::vector<std::string> hostArgs;  // passed to cove-host unchanged
};

// Exit codes of `cove run` itself; otherwise cove-host's code.
inline constexpr int kRunSetupFailed = 64;  // no project, keys, tools or servers
inline constexpr int kRunBuildFailed = 65;  // the first build failed (errors printed)

int RunProject(const RunOptions& options);

// The keys file of a package when --secrets names none.
std::filesystem::path DefaultKeysFile(const std::string& package);

}  // namespace cove::tools

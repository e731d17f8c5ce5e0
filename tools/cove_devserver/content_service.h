#pragma once
// The content server: the files of DIR/content over HEAD and GET, with
// Content-Length and byte ranges; query suffixes ("?t=…") are ignored and no
// request reaches a file outside the tree. Its port also carries the status
// page ("/_status") and the admin routes of `cove-devserver ctl`, both for
// loopback peers only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tools/cove_devserver/http_service.h"

namespace cove::devserver {

// The file under `root` that the decoded request path names, or none when the
// path has a "." or ".." segment, a backslash or NUL, leaves the tree through
// a link, or names no regular file.
std::optional<std::filesystem::path> ResolveInTree(const std::filesystem::path& root,
                                                   const std::string& path);

// Admin commands (restart, faults) as the running server carries them out.
struct AdminHooks {
    std::string token;  // the header "X-Cove-Admin" must carry it
    std::function<std::string()> statusHtml;
    std::function<std::string()> stateJson;
    std::function<Reply(const std::string& command, const httplib::Request& req)> command;
};

class ContentService : public HttpService {
public:
    ContentService(ServiceContext& context, AdminHooks hooks);

private:
    Reply ServeFile(const httplib::Request& req);
    bool AdminAllowed(const httplib::Request& req) const;

    AdminHooks hooks_;
    std::filesystem::path root_;
};

bool IsLoopbackPeer(const std::string& remoteAddr);

}  // namespace cove::devserver

#include "tools/cove_devserver/content_service.h"

#include <algorithm>

#include "tools/cove_devserver/dev_crypto.h"

namespace cove::devserver {

std::optional<std::filesystem::path> ResolveInTree(const std::filesystem::path& root,
                                                   const std::string& path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return std::nullopt;
    std::filesystem::path relative;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return std::nullopt;
        if (!segment.empty()) relative /= segment;
        start = end + 1;
    }
    if (relative.empty()) return std::nullopt;
    std::error_code ec;
    const auto base = std::filesystem::canonical(root, ec);
    if (ec) return std::nullopt;
    const auto target = std::filesystem::weakly_canonical(base / relative, ec);
    if (ec) return std::nullopt;
    // The canonical target must still lie under the tree: links may not lead out.
    auto [b, t] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    if (b != base.end()) return std::nullopt;
    if (!std::filesystem::is_regular_file(target, ec)) return std::nullopt;
    return target;
}

bool IsLoopbackPeer(const std::string& remoteAddr) {
    return remoteAddr.rfind("127.", 0) == 0 || remoteAddr == "::1" || remoteAddr.rfind("::ffff:127.", 0) == 0;
}

ContentService::ContentService(ServiceContext& context, AdminHooks hooks)
    : HttpService("content", context), hooks_(std::move(hooks)), root_(context.build.contentDir) {
    Get("/_status", [this](const httplib::Request& req) {
        if (!IsLoopbackPeer(req.remote_addr)) return JsonError(403, 403, "status page: loopback only");
        Reply r;
        r.contentType = "text/html; charset=utf-8";
        r.body = hooks_.statusHtml ? hooks_.statusHtml() : std::string();
        return r;
    });
    Get("/_admin/state", [this](const httplib::Request& req) {
        if (!AdminAllowed(req)) return JsonError(403, 403, "admin: refused");
        Reply r;
        r.body = hooks_.stateJson ? hooks_.stateJson() : "{}";
        return r;
    });
    Post(R"(/_admin/(\w+))", [this](const httplib::Request& req) {
        if (!AdminAllowed(req)) return JsonError(403, 403, "admin: refused");
        if (!hooks_.command) return JsonError(404, 404, "admin: no commands");
        return hooks_.command(req.matches[1].str(), req);
    });
    Get(R"(/.*)", [this](const httplib::Request& req) { return ServeFile(req); });
}

bool ContentService::AdminAllowed(const httplib::Request& req) const {
    return IsLoopbackPeer(req.remote_addr) && !hooks_.token.empty() &&
           ConstantTimeEqual(req.get_header_value("X-Cove-Admin"), hooks_.token);
}

Reply ContentService::ServeFile(const httplib::Request& req) {
    Params logged = QueryParams(req);
    auto file = ResolveInTree(root_, req.path);
    if (!file) {
        Reply r = JsonError(404, 404, "not found", logged);
        r.error.clear();  // a missing file is an answer, not a refusal
        return r;
    }
    std::error_code ec;
    Reply r;
    r.contentType = "application/octet-stream";
    r.file = *file;
    r.fileSize = static_cast<int64_t>(std::filesystem::file_size(*file, ec));
    if (ec) return JsonError(404, 404, "not found", logged);
    r.logParams = std::move(logged);
    return r;
}

}  // namespace cove::devserver

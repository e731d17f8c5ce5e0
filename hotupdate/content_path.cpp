#include "hotupdate/content_path.h"

#include <filesystem>
#include <system_error>

namespace cove {

namespace fs = std::filesystem;

bool IsSafeContentPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
    if (path.size() >= 2 && path[1] == ':') return false;  // a drive prefix ("C:")
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

bool StaysInsideDirectory(const std::string& root, std::string_view path) {
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(root), ec);
    if (ec) return false;
    fs::path target = fs::weakly_canonical(fs::path(root) / fs::path(path), ec);
    if (ec) return false;
    auto b = base.begin(), t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (t == target.end() || *b != *t) return false;
    }
    return t != target.end();
}

}  // namespace cove

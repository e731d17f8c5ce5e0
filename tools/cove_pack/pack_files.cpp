#include "tools/cove_pack/pack_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/error/en.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "base/ascii.h"
#include "engine/scene_loader.h"
#include "files/file_utility.h"
#include "tools/cove_pack/file_walk.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

fs::path TemporaryBeside(const fs::path& path) {
    return path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()));
}

bool WriteThrough(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteWithMode(const fs::path& path, const std::function<bool(int)>& fill, mode_t mode, std::string& error,
                   FileStat* stat) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const fs::path temp = TemporaryBeside(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && fill(fd);
    struct stat st {};
    if (ok && stat) ok = ::fstat(fd, &st) == 0;
    if (ok && stat) *stat = ToFileStat(st);  // a rename keeps size, time and inode
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        fs::remove(temp, ec);
    }
    return ok;
}

bool WriteWithMode(const fs::path& path, std::string_view bytes, mode_t mode, std::string& error,
                   FileStat* stat) {
    return WriteWithMode(path, [&](int fd) { return WriteThrough(fd, bytes); }, mode, error, stat);
}

}  // namespace

std::optional<std::string> ReadFileBytes(const fs::path& path) {
    return FileUtility::ReadWholeFile(path.string());
}

bool WriteFileBytes(const fs::path& path, std::string_view bytes, std::string& error, FileStat* stat) {
    return WriteWithMode(path, bytes, 0644, error, stat);
}

bool WriteFileIfChanged(const fs::path& path, std::string_view bytes, bool& written, std::string& error,
                        FileStat* stat) {
    written = false;
    auto now = StatRegular(AT_FDCWD, path.c_str());
    if (now && now->size == bytes.size()) {
        auto old = ReadFileBytes(path);
        if (old && *old == bytes) {
            if (stat) *stat = *now;
            return true;
        }
    }
    written = true;
    return WriteFileBytes(path, bytes, error, stat);
}

bool WriteFileWith(const fs::path& path, const std::function<bool(int fd)>& fill, std::string& error,
                   FileStat* stat) {
    return WriteWithMode(path, fill, 0644, error, stat);
}

bool WritePrivateFile(const fs::path& path, std::string_view bytes, std::string& error, FileStat* stat) {
    return WriteWithMode(path, bytes, 0600, error, stat);
}

std::string RelativeGeneric(const fs::path& path, const fs::path& root) {
    return path.lexically_relative(root).generic_string();
}

std::vector<std::string> LinkErrors(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    // The iterator enters no linked folder; each entry's own status tells a link.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code status;
        if (it->is_symlink(status)) out.push_back(LinkErrorLine(dir, RelativeGeneric(it->path(), dir)));
    }
    if (ec) out.push_back("cannot list " + dir.string() + ": " + ec.message());
    std::sort(out.begin(), out.end());
    return out;
}

std::string LinkErrorLine(const fs::path& dir, const std::string& rel) {
    return (dir / rel).string() + ": a link (projects, base packages and outputs hold files and folders only)";
}

bool IsPlainRelative(std::string_view rel) {
    if (rel.empty() || rel.front() == '/') return false;
    for (size_t start = 0;;) {
        const size_t slash = rel.find('/', start);
        const std::string_view name = rel.substr(start, slash - start);
        if (name.empty() || name == "." || name == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool LandsInside(const fs::path& root, std::string_view rel) {
    if (!IsPlainRelative(rel)) return false;
    std::error_code ec;
    const fs::path top = fs::weakly_canonical(root, ec);
    if (ec) return false;
    const fs::path folder = fs::weakly_canonical((root / rel).parent_path(), ec);
    if (ec) return false;
    // Component by component: "/out-other" is not below "/out".
    auto t = top.begin(), f = folder.begin();
    for (; t != top.end(); ++t, ++f)
        if (f == folder.end() || *f != *t) return false;
    return true;
}

std::vector<std::string> CaseCollisions(const std::vector<std::string>& rels, const std::string& prefix) {
    // Every file and every folder on its way: "UI/a.lua" and "ui/b.lua" are
    // one folder where case is ignored.
    std::map<std::string, std::set<std::string>> byLower;
    for (const auto& rel : rels) {
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
            byLower[AsciiLower(rel.substr(0, slash))].insert(rel.substr(0, slash));
        byLower[AsciiLower(rel)].insert(rel);
    }
    std::vector<std::string> out;
    for (auto& [lower, group] : byLower) {
        if (group.size() < 2) continue;
        std::string line = "names differ only in case:";
        for (const auto& name : group) line += (name == *group.begin() ? " " : " and ") + prefix + name;
        out.push_back(std::move(line));
    }
    return out;
}

bool JsonNestsDeeperThan(const rapidjson::Value& top, size_t limit) {
    std::vector<std::pair<const rapidjson::Value*, size_t>> pending{{&top, 1}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->IsArray() && !value->IsObject()) continue;
        if (depth > limit) return true;
        if (value->IsArray()) {
            for (const auto& e : value->GetArray()) pending.emplace_back(&e, depth + 1);
        } else {
            for (const auto& m : value->GetObject()) pending.emplace_back(&m.value, depth + 1);
        }
    }
    return false;
}

bool ParseJson(rapidjson::Document& doc, std::string_view text, const std::string& fileName,
               std::string& error) {
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        error = fileName + ": not JSON (" + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                std::to_string(doc.GetErrorOffset()) + ")";
        return false;
    }
    if (JsonNestsDeeperThan(doc, SceneLoader::MAX_DEPTH)) {
        error =
            fileName + ": the data nests deeper than " + std::to_string(SceneLoader::MAX_DEPTH) + " levels";
        return false;
    }
    return true;
}

}  // namespace cove::pack

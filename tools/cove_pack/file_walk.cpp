#include "tools/cove_pack/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ascii.h"
#include "tools/cove_pack/parallel_work.h"

namespace cove::pack {
namespace fs = std::filesystem;

FileStat ToFileStat(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileStat> StatRegular(int at, const char* path) {
    struct stat st {};
    if (::fstatat(at, path, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return ToFileStat(st);
}

std::optional<FileStat> StatFolder(int at, const char* path) {
    struct stat st {};
    if (::fstatat(at, path, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return ToFileStat(st);
}

int64_t FileClockNow() {
    // File times are stamped from the coarse clock (or a finer one, which
    // reads later still), so this reading is never after a later stamp.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {

struct FolderJob {
    std::string rel;  // "" for the root
    bool hidden = false;  // a dot name on the way: its files are not listed
};

struct FolderResult {
    std::vector<StatEntry> files, folders;
    std::vector<FolderJob> next;
    std::vector<std::string> links;
    std::string error;
    bool caseClash = false;
};

std::string Child(const std::string& rel, const char* name) {
    return rel.empty() ? std::string(name) : rel + "/" + name;
}

bool NamesClash(std::vector<std::string>& lowered) {
    std::sort(lowered.begin(), lowered.end());
    return std::adjacent_find(lowered.begin(), lowered.end()) != lowered.end();
}

FolderResult ListOne(const fs::path& root, const FolderJob& job, bool followRoot = true) {
    FolderResult out;
    const fs::path path = job.rel.empty() ? root : root / job.rel;
    // The root may be a link its caller named; below it none is entered.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (job.rel.empty() && followRoot ? 0 : O_NOFOLLOW));
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        out.error = "cannot list " + path.string() + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return out;
    }
    std::vector<std::string> lowered;
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const bool hidden = job.hidden || name[0] == '.';
        unsigned char type = e->d_type;
        struct stat st {};
        if (type == DT_REG || type == DT_DIR || type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            out.links.push_back(Child(job.rel, name));
        } else if (type == DT_DIR) {
            out.folders.emplace_back(Child(job.rel, name), ToFileStat(st));
            out.next.push_back({out.folders.back().first, hidden});
            if (!hidden) lowered.push_back(AsciiLower(name));
        } else if (type == DT_REG && !hidden) {
            out.files.emplace_back(Child(job.rel, name), ToFileStat(st));
            lowered.push_back(AsciiLower(name));
        }
    }
    ::closedir(dir);
    out.caseClash = NamesClash(lowered);
    return out;
}

bool ByName(const StatEntry& a, const StatEntry& b) { return a.first < b.first; }

}  // namespace

TreeListing ListTreeBelow(const fs::path& root, const std::string& folder, size_t threads) {
    TreeListing listing;
    const fs::path top = folder.empty() ? root : root / folder;
    std::error_code ec;
    if (!fs::is_directory(top, ec)) return listing;
    listing.exists = true;
    std::vector<FolderJob> level{{folder, false}};
    // Level by level: the folders of one depth are listed side by side.
    while (!level.empty()) {
        std::vector<FolderResult> results(level.size());
        ParallelFor(level.size(), 2, threads, [&](size_t, size_t i) { results[i] = ListOne(root, level[i]); });
        std::vector<FolderJob> next;
        for (auto& r : results) {
            if (!r.error.empty()) listing.errors.push_back(std::move(r.error));
            listing.caseClash = listing.caseClash || r.caseClash;
            std::move(r.files.begin(), r.files.end(), std::back_inserter(listing.files));
            std::move(r.folders.begin(), r.folders.end(), std::back_inserter(listing.folders));
            std::move(r.links.begin(), r.links.end(), std::back_inserter(listing.links));
            std::move(r.next.begin(), r.next.end(), std::back_inserter(next));
        }
        level = std::move(next);
    }
    std::sort(listing.files.begin(), listing.files.end(), ByName);
    std::sort(listing.folders.begin(), listing.folders.end(), ByName);
    std::sort(listing.links.begin(), listing.links.end());
    return listing;
}

TreeListing ListTree(const fs::path& root, size_t threads) {
    return ListTreeBelow(root, "", threads);
}

FolderEntries ListFolder(const fs::path& dir) {
    FolderEntries out;
    FolderResult r = ListOne(dir, {"", false}, false);
    if (!r.error.empty()) return out;
    out.ok = true;
    for (auto& f : r.files) out.files.push_back(std::move(f.first));
    for (auto& f : r.folders) out.folders.push_back(std::move(f.first));
    out.links = std::move(r.links);
    return out;
}

}  // namespace cove::pack

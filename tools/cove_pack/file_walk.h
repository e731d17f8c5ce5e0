#pragma once
// One pass over a folder tree: every regular file with its stat, every
// folder, every link, read with the directory listing's own type answers and
// one stat call per file relative to its folder, folders spread over the
// cores. A build learns from it what a project holds, which of its files
// changed (by size, modification time and inode) and whether it holds links,
// without a second walk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct stat;

namespace cove::pack {

// What a build compares to tell that a file is as it was: a rewrite changes
// the time (nanoseconds) or the size, a replacement by rename the inode.
struct FileStat {
    uint64_t size = 0;
    int64_t mtime = 0;  // nanoseconds since the epoch
    uint64_t ino = 0;
    bool operator==(const FileStat&) const = default;
};

FileStat ToFileStat(const struct stat& st);
// The stat of a regular file (a link is not followed, and is none); none for
// anything else or a missing path. `at`: a folder descriptor or AT_FDCWD.
std::optional<FileStat> StatRegular(int at, const char* path);
// The stat of a folder, the same way.
std::optional<FileStat> StatFolder(int at, const char* path);

// The clock file times come from, read before a pass of stat calls. A file
// whose time is not older than that reading may still be changed within the
// same tick without its stat showing it, so a build trusts its stat only
// when its time is older.
int64_t FileClockNow();
// Whether a stat taken by a pass that began at `checkedAt` still vouches for
// the file now seen with `now`.
inline bool StatStillHolds(const FileStat& recorded, const FileStat& now, int64_t checkedAt) {
    return recorded == now && recorded.mtime < checkedAt;
}

using StatEntry = std::pair<std::string, FileStat>;

struct TreeListing {
    bool exists = false;             // the root is a folder
    std::vector<StatEntry> files;    // regular files, no dot name on their path, sorted
    std::vector<StatEntry> folders;  // every folder below the root, dot ones too, sorted
    std::vector<std::string> links;  // every link at any depth, sorted
    std::vector<std::string> errors; // folders that could not be listed
    // Two entries of one folder (dot names left out) whose names differ only
    // in ASCII case; CaseCollisions() then names them.
    bool caseClash = false;
};

// Lists `root` (which may itself be a link: the caller named it), relative
// paths with "/" separators; `threads` as ParallelFor takes it.
TreeListing ListTree(const std::filesystem::path& root, size_t threads = 0);
// The same below a folder of it: paths stay relative to `root`.
TreeListing ListTreeBelow(const std::filesystem::path& root, const std::string& folder, size_t threads = 0);

// The direct entries of one folder: its non-dot regular files, its folders
// and its links, by name.
struct FolderEntries {
    bool ok = false;
    std::vector<std::string> files, folders, links;
};
FolderEntries ListFolder(const std::filesystem::path& dir);

}  // namespace cove::pack

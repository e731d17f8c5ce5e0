#pragma once
// The output folder of a build as the build sees it: what it holds before the
// build, every file the build means to keep, which of them it rewrote, and
// what no source makes any more.
//
// With the last build's records (build_cache.h) the folder is not listed
// again: each recorded file gets one stat call (spread over the cores, by
// its name in its folder, opened once for its files) and
// counts as present only when its size, time and inode are as recorded, so
// a file deleted or changed behind the packer's back is made again. Each
// recorded folder gets one stat call too; only a folder whose stat changed
// (an entry was added, removed or renamed in it) is listed again, and files
// found there that no build recorded are swept like any left-over, links
// refused. A change that keeps a file's size, time and inode (a rewrite in
// place within the same clock tick as the packer's own write) is not seen.
// Without records the whole folder is listed once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/cove_pack/build_cache.h"
#include "tools/cove_pack/file_walk.h"

namespace cove::pack {

// Regular files below `dir` (dot files and dot folders left out; links are
// neither followed nor listed), sorted, as paths relative to it with "/"
// separators.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

class OutputTree {
public:
    explicit OutputTree(std::filesystem::path root, size_t threads = 0) : root_(std::move(root)), threads_(threads) {}

    // Takes the last build's records of the folder (when there are some)
    // and checks them, or lists the whole folder. Links found are errors
    // (linkErrors()); nothing is written.
    // The records are taken over from `cache` (its outputs are moved out).
    void Inspect(CacheState& cache);
    const std::vector<std::string>& linkErrors() const { return linkErrors_; }

    // Writes the file when its bytes differ (a private one with mode 0600).
    // A path that would not land inside the root is refused (an error).
    // The writes wait for Flush(), which does them side by side.
    void Put(const std::string& rel, std::string bytes, bool isPrivate = false);
    // The same without a copy: `bytes` must stay as they are until Flush().
    void PutView(const std::string& rel, std::string_view bytes);
    // Does the waiting writes, spread over the cores.
    void Flush();
    // Reports `rel` as refused: it would land outside the root.
    void Refuse(const std::string& rel);
    // Writes the file without reading the old one first: the caller knows
    // its bytes differ.
    bool Replace(const std::string& rel, std::string_view bytes);
    // The same with the bytes written by `fill` to a new file's descriptor.
    bool ReplaceWith(const std::string& rel, const std::function<bool(int fd)>& fill);
    // A copy of `source` (with stat `sourceStat`, trusted when `sourceTrusted`):
    // kept without reading when the source and the copy are both as the
    // last build left them.
    bool PutCopy(const std::string& rel, const std::filesystem::path& source, const FileStat& sourceStat,
                 bool sourceTrusted);
    // Takes over a file written by other means (its stat after the write).
    void Adopt(const std::string& rel, const FileStat& stat, bool written);
    // Keeps a file the build did not need to rewrite.
    void Keep(const std::string& rel);
    // Whether the file is there as the last build left it.
    bool Exists(std::string_view rel) const;
    // The same by the position of the last build's record of it (IndexOf,
    // kNotRecorded when there is none), for callers that ask per source:
    // IndexOf may be called from several threads at once.
    static constexpr size_t kNotRecorded = static_cast<size_t>(-1);
    size_t IndexOf(std::string_view rel) const;
    bool ExistsAt(size_t index) const;
    void KeepAt(size_t index) { recorded_[index].second.expected = true; }
    // Deletes the files below `folder` that this build did not put or keep,
    // and the folders that leaves empty.
    void Sweep(const std::string& folder);
    // Adds what this build left to `next` (outputs and folders), with stat
    // calls spread over the cores; the records are moved out. `extraFiles`:
    // more files whose folders are tracked too (the bundle cache's).
    void Record(CacheState& next, const std::vector<std::string>& extraFiles);

    // Whether the build left the folder just as the records describe it:
    // nothing written or removed, every recorded file kept as it was and
    // nothing found that they do not hold. Then the records need no update.
    bool AsRecorded() const;

    const std::filesystem::path& root() const { return root_; }
    std::vector<std::string>& errors() { return errors_; }
    void NoteWritten(const std::string& rel, uint64_t bytes);
    std::vector<std::string> written() const;  // sorted
    std::vector<std::string> removed() const { return removed_; }
    uint64_t bytes() const { return bytes_; }

private:
    struct Entry;
    struct Pending {
        std::string rel;
        std::string owned;
        std::string_view bytes;
        bool isPrivate = false;
        Entry* entry = nullptr;
        bool ok = false, written = false;
        FileStat stat;
        std::string error;
    };
    void Queue(const std::string& rel, std::string owned, std::string_view view, bool isPrivate);

    struct Entry {
        std::optional<FileStat> recorded;  // what the last build left
        std::optional<FileStat> now;       // what is there (before this build wrote)
        std::optional<FileStat> written;   // what this build wrote
        FileStat source;
        bool expected = false;
    };

    Entry& At(const std::string& rel);
    const Entry* Find(std::string_view rel) const;
    bool CheckInside(const std::string& rel);
    void AddFound(const TreeListing& listing);
    void Relist(const std::string& folder, const std::unordered_map<std::string_view, size_t>& knownFolders);
    bool PutPrivate(const std::string& rel, std::string_view bytes, bool& written, std::string& error,
                    FileStat& stat) const;

    std::filesystem::path root_;
    size_t threads_;
    // The last build's records, sorted, and files found or written that it
    // did not record.
    std::vector<std::pair<std::string, Entry>> recorded_;
    std::map<std::string, Entry, std::less<>> added_;
    std::vector<std::string> folders_;  // known folders, to record next
    bool foundFolders_ = false;         // folders the records do not hold
    std::vector<Pending> pending_;
    std::vector<std::string> linkErrors_;
    std::vector<std::string> written_, removed_, errors_;
    uint64_t bytes_ = 0;
};

}  // namespace cove::pack

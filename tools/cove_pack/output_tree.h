#pragma once
// The output folder of a build as the build sees it: what it holds before the
// build (listed once), every file the build means to keep, which of them it
// rewrote, and what no source makes any more.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace cove::pack {

// Regular files below `dir` (dot files and dot folders left out; links are
// neither followed nor listed), sorted, as paths relative to it with "/"
// separators.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

class OutputTree {
public:
    explicit OutputTree(std::filesystem::path root) : root_(std::move(root)) {}

    // Lists what the folders hold now, once, so that later questions about
    // existing files need no file system call.
    void Scan(const std::vector<std::string>& folders);
    // Writes the file when its bytes differ (a private one with mode 0600).
    // A path that would not land inside the root is refused (an error).
    bool Put(const std::string& rel, std::string_view bytes, bool isPrivate = false);
    // Writes the file without reading the old one first: the caller knows
    // its bytes differ.
    bool Replace(const std::string& rel, std::string_view bytes);
    // Keeps a file the build did not need to rewrite.
    void Keep(const std::string& rel) { expected_.insert(rel); }
    bool Exists(const std::string& rel) const { return existing_.contains(rel); }
    // Deletes the files below `folder` (one of the scanned ones) that this
    // build did not put or keep, and the folders that leaves empty.
    void Sweep(const std::string& folder);

    const std::filesystem::path& root() const { return root_; }
    std::vector<std::string>& errors() { return errors_; }
    std::vector<std::string> written() const;  // sorted
    std::vector<std::string> removed() const { return removed_; }
    uint64_t bytes() const { return bytes_; }

private:
    bool CheckInside(const std::string& rel);
    bool PutPrivate(const std::string& rel, std::string_view bytes, bool& written, std::string& error);

    std::filesystem::path root_;
    std::set<std::string> existing_;
    std::unordered_set<std::string> expected_;
    std::vector<std::string> written_, removed_, errors_;
    uint64_t bytes_ = 0;
};

}  // namespace cove::pack

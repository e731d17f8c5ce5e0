#include "tools/cove_pack/output_tree.h"

#include <sys/stat.h>

#include <algorithm>

#include "tools/cove_pack/pack_files.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

void RemoveEmptyFolders(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_directory()) {
            RemoveEmptyFolders(entry.path());
            if (fs::is_empty(entry.path(), ec)) fs::remove(entry.path(), ec);
        }
}

}  // namespace

// Files below `dir`, sorted, as paths relative to it.
std::vector<std::string> ListFiles(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        // Regular files only: a link is never taken for what it points at.
        // The directory listing gives both answers, so no file is stat'ed
        // here (where it does not, the entry asks the file system).
        std::error_code status;
        if (!it->is_symlink(status) && it->is_regular_file(status)) out.push_back(RelativeGeneric(it->path(), dir));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void OutputTree::Scan(const std::vector<std::string>& folders) {
    for (const auto& folder : folders)
        for (const auto& rel : ListFiles(root_ / folder)) existing_.insert(folder + "/" + rel);
}

bool OutputTree::Put(const std::string& rel, std::string_view bytes, bool isPrivate) {
    if (!CheckInside(rel)) return false;
    expected_.insert(rel);
    bool written = false;
    std::string error;
    bool ok = isPrivate ? PutPrivate(rel, bytes, written, error)
                        : WriteFileIfChanged(root_ / rel, bytes, written, error);
    if (!ok) errors_.push_back(error);
    if (written) {
        written_.push_back(rel);
        bytes_ += bytes.size();
    }
    return ok;
}

bool OutputTree::Replace(const std::string& rel, std::string_view bytes) {
    if (!CheckInside(rel)) return false;
    expected_.insert(rel);
    std::string error;
    if (!WriteFileBytes(root_ / rel, bytes, error)) {
        errors_.push_back(error);
        return false;
    }
    written_.push_back(rel);
    bytes_ += bytes.size();
    return true;
}

void OutputTree::Sweep(const std::string& folder) {
    bool any = false;
    const std::string prefix = folder + "/";
    for (auto it = existing_.lower_bound(prefix); it != existing_.end() && it->starts_with(prefix); ++it) {
        if (expected_.contains(*it)) continue;
        std::error_code ec;
        if (fs::remove(root_ / *it, ec)) removed_.push_back(*it);
        any = true;
    }
    if (any) RemoveEmptyFolders(root_ / folder);
}

bool OutputTree::CheckInside(const std::string& rel) {
    if (LandsInside(root_, rel)) return true;
    errors_.push_back("refused to write " + rel + ": it would land outside " + root_.string());
    return false;
}

std::vector<std::string> OutputTree::written() const {
    auto out = written_;
    std::sort(out.begin(), out.end());
    return out;
}

bool OutputTree::PutPrivate(const std::string& rel, std::string_view bytes, bool& written,
                            std::string& error) {
    auto old = ReadFileBytes(root_ / rel);
    struct stat st {};
    if (old && *old == bytes && ::stat((root_ / rel).c_str(), &st) == 0 && (st.st_mode & 077) == 0)
        return true;
    written = true;
    return WritePrivateFile(root_ / rel, bytes, error);
}

}  // namespace cove::pack

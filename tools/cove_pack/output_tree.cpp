#include "tools/cove_pack/output_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "tools/cove_pack/pack_files.h"
#include "tools/cove_pack/parallel_work.h"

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

// A descriptor of the folder for stat calls relative to it; closed on scope exit.
struct FolderHandle {
    int fd;
    explicit FolderHandle(const fs::path& dir) : fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle() {
        if (fd >= 0) ::close(fd);
    }
};

// Records next to each other in the sorted list that share one folder.
struct FolderRun {
    size_t first = 0, last = 0;  // [first, last)
    size_t nameAt = 0;           // where the file's name begins (the folder is before it, with its "/")
};

std::vector<FolderRun> FolderRuns(const std::vector<std::pair<std::string, CachedOutput>>& outputs) {
    std::vector<FolderRun> runs;
    std::string_view folder;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string_view rel = outputs[i].first;
        const size_t slash = rel.rfind('/');
        const size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
        const std::string_view here = rel.substr(0, nameAt);
        if (runs.empty() || here != folder) {
            runs.push_back({i, i, nameAt});
            folder = here;
        }
        runs.back().last = i + 1;
    }
    return runs;
}

// The stat of each file of one run, relative to its folder opened once
// (not followed when it is a link: then its files count as missing).
void StatRun(int rootFd, const std::vector<std::pair<std::string, CachedOutput>>& outputs, const FolderRun& run,
             std::vector<std::optional<FileStat>>& stats) {
    int folderFd = rootFd;
    if (run.nameAt > 0) {
        const std::string folder = outputs[run.first].first.substr(0, run.nameAt - 1);
        folderFd = ::openat(rootFd, folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0) return;
    }
    for (size_t i = run.first; i < run.last; ++i)
        stats[i] = StatRegular(folderFd, outputs[i].first.c_str() + run.nameAt);
    if (folderFd != rootFd) ::close(folderFd);
}

}  // namespace

// Files below `dir`, sorted, as paths relative to it.
std::vector<std::string> ListFiles(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& [rel, stat] : ListTree(dir).files) out.push_back(std::move(rel));
    return out;
}

void OutputTree::Inspect(CacheState& cache) {
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) return;
    if (cache.outputs.empty() || cache.folders.empty()) {
        TreeListing all = ListTree(root_, threads_);
        for (const auto& link : all.links) linkErrors_.push_back(LinkErrorLine(root_, link));
        AddFound(all);
        return;
    }
    FolderHandle handle(root_);
    // One stat per recorded file and folder, side by side. The files are
    // taken a folder at a time: the folder is opened once and each file
    // stat'd by its name in it, so no call walks the whole path again.
    std::vector<std::optional<FileStat>> files(cache.outputs.size()), folders(cache.folders.size());
    const std::vector<FolderRun> runs = FolderRuns(cache.outputs);
    ParallelFor(runs.size() + folders.size(), 4, threads_, [&](size_t, size_t i) {
        if (i < runs.size())
            StatRun(handle.fd, cache.outputs, runs[i], files);
        else
            folders[i - runs.size()] = StatFolder(handle.fd, cache.folders[i - runs.size()].first.c_str());
    });
    recorded_.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        auto& [rel, output] = cache.outputs[i];
        Entry e;
        e.recorded = output.stat;
        e.source = output.source;
        e.now = files[i];
        recorded_.emplace_back(std::move(rel), e);
    }
    cache.outputs.clear();
    // The records come sorted; looked up by binary search.
    std::unordered_map<std::string_view, size_t> known;
    known.reserve(cache.folders.size());
    for (size_t i = 0; i < cache.folders.size(); ++i) known.emplace(cache.folders[i].first, i);
    // The root and the cache folder (which the state file's own write
    // touches after the records are taken) are not recorded: their few
    // entries are listed every time.
    Relist("", known);
    if (StatFolder(handle.fd, kCacheDir)) Relist(kCacheDir, known);
    for (size_t i = 0; i < cache.folders.size(); ++i) {
        const auto& [rel, recorded] = cache.folders[i];
        if (!folders[i]) continue;  // gone: its files are missing as well
        folders_.push_back(rel);
        if (rel == kCacheDir) continue;
        if (!StatStillHolds(recorded, *folders[i], cache.outputsCheckedAt)) Relist(rel, known);
    }
}

// The entries of one folder whose stat changed: new files are left-overs,
// new folders are listed whole, links are refused.
void OutputTree::Relist(const std::string& folder, const std::unordered_map<std::string_view, size_t>& known) {
    const FolderEntries listed = ListFolder(folder.empty() ? root_ : root_ / folder);
    auto child = [&](const std::string& name) { return folder.empty() ? name : folder + "/" + name; };
    for (const auto& link : listed.links) linkErrors_.push_back(LinkErrorLine(root_, child(link)));
    for (const auto& name : listed.files) {
        const std::string rel = child(name);
        Entry& e = At(rel);
        if (!e.now) e.now = StatRegular(AT_FDCWD, (root_ / rel).c_str());
    }
    for (const auto& name : listed.folders) {
        const std::string rel = child(name);
        if (known.contains(rel) || rel == kCacheDir) continue;  // the cache folder is listed on its own
        TreeListing below = ListTreeBelow(root_, rel, threads_);
        foundFolders_ = true;
        for (const auto& link : below.links) linkErrors_.push_back(LinkErrorLine(root_, link));
        folders_.push_back(rel);
        AddFound(below);
    }
}

// Files found by listing: present, but no build vouches for them.
void OutputTree::AddFound(const TreeListing& listing) {
    for (const auto& [rel, stat] : listing.files) At(rel).now = stat;
    for (const auto& [rel, stat] : listing.folders) folders_.push_back(rel);
}

size_t OutputTree::IndexOf(std::string_view rel) const {
    auto it = std::lower_bound(recorded_.begin(), recorded_.end(), rel,
                               [](const auto& r, std::string_view p) { return std::string_view(r.first) < p; });
    return it != recorded_.end() && it->first == rel ? static_cast<size_t>(it - recorded_.begin()) : kNotRecorded;
}

bool OutputTree::ExistsAt(size_t index) const {
    const Entry& e = recorded_[index].second;
    return e.recorded && e.now && *e.recorded == *e.now;
}

OutputTree::Entry& OutputTree::At(const std::string& rel) {
    if (size_t i = IndexOf(rel); i != kNotRecorded) return recorded_[i].second;
    return added_[rel];
}

const OutputTree::Entry* OutputTree::Find(std::string_view rel) const {
    if (size_t i = IndexOf(rel); i != kNotRecorded) return &recorded_[i].second;
    auto it = added_.find(rel);
    return it == added_.end() ? nullptr : &it->second;
}

bool OutputTree::Exists(std::string_view rel) const {
    const Entry* e = Find(rel);
    return e && e->recorded && e->now && *e->recorded == *e->now;
}

void OutputTree::Keep(const std::string& rel) {
    At(rel).expected = true;
}

void OutputTree::NoteWritten(const std::string& rel, uint64_t bytes) {
    written_.push_back(rel);
    bytes_ += bytes;
}

void OutputTree::Put(const std::string& rel, std::string bytes, bool isPrivate) {
    Queue(rel, std::move(bytes), {}, isPrivate);
}

void OutputTree::PutView(const std::string& rel, std::string_view bytes) {
    Queue(rel, {}, bytes, false);
}

void OutputTree::Queue(const std::string& rel, std::string owned, std::string_view view, bool isPrivate) {
    Entry& e = At(rel);  // records and the map keep their places until the build ends
    e.expected = true;
    Pending& p = pending_.emplace_back();
    p.rel = rel;
    p.owned = std::move(owned);
    p.bytes = view;
    p.isPrivate = isPrivate;
    p.entry = &e;
}

void OutputTree::Flush() {
    // A file put twice is written once, with the later bytes.
    std::unordered_map<const Entry*, size_t> last;
    for (size_t i = 0; i < pending_.size(); ++i) {
        Pending& p = pending_[i];
        if (!p.owned.empty()) p.bytes = p.owned;
        last[p.entry] = i;
    }
    std::vector<Pending*> work;
    for (size_t i = 0; i < pending_.size(); ++i)
        if (last[pending_[i].entry] == i) work.push_back(&pending_[i]);
    ParallelFor(work.size(), 8, threads_, [&](size_t, size_t i) {
        Pending& p = *work[i];
        if (!LandsInside(root_, p.rel)) {
            p.error = "refused to write " + p.rel + ": it would land outside " + root_.string();
            return;
        }
        p.ok = p.isPrivate ? PutPrivate(p.rel, p.bytes, p.written, p.error, p.stat)
                           : WriteFileIfChanged(root_ / p.rel, p.bytes, p.written, p.error, &p.stat);
    });
    for (Pending* w : work) {
        Pending& p = *w;
        if (!p.ok) {
            errors_.push_back(std::move(p.error));
            continue;
        }
        p.entry->written = p.stat;
        if (p.written) NoteWritten(p.rel, p.bytes.size());
    }
    pending_.clear();
}

bool OutputTree::AsRecorded() const {
    if (!written_.empty() || !removed_.empty() || !pending_.empty() || foundFolders_ || recorded_.empty())
        return false;
    // Files found that the records do not hold count only when kept.
    for (const auto& [rel, e] : added_)
        if (e.expected) return false;
    return std::all_of(recorded_.begin(), recorded_.end(), [](const auto& r) {
        const Entry& e = r.second;
        const std::optional<FileStat>& stat = e.written ? e.written : e.now;
        return e.expected && stat && *stat == *e.recorded;
    });
}

void OutputTree::Refuse(const std::string& rel) {
    CheckInside(rel);
}

bool OutputTree::Replace(const std::string& rel, std::string_view bytes) {
    if (!CheckInside(rel)) return false;
    Entry& e = At(rel);
    e.expected = true;
    std::string error;
    FileStat stat;
    if (!WriteFileBytes(root_ / rel, bytes, error, &stat)) {
        errors_.push_back(error);
        return false;
    }
    e.written = stat;
    NoteWritten(rel, bytes.size());
    return true;
}

bool OutputTree::ReplaceWith(const std::string& rel, const std::function<bool(int fd)>& fill) {
    if (!CheckInside(rel)) return false;
    Entry& e = At(rel);
    e.expected = true;
    std::string error;
    FileStat stat;
    if (!WriteFileWith(root_ / rel, fill, error, &stat)) {
        errors_.push_back(error);
        return false;
    }
    e.written = stat;
    NoteWritten(rel, stat.size);
    return true;
}

void OutputTree::Adopt(const std::string& rel, const FileStat& stat, bool written) {
    Entry& e = At(rel);
    e.expected = true;
    e.written = stat;
    if (written) NoteWritten(rel, stat.size);
}

bool OutputTree::PutCopy(const std::string& rel, const fs::path& source, const FileStat& sourceStat,
                         bool sourceTrusted) {
    if (sourceTrusted && Exists(rel) && Find(rel)->source == sourceStat) {
        Keep(rel);
        return true;
    }
    auto bytes = ReadFileBytes(source);
    if (!bytes) {
        errors_.push_back("cannot read " + source.string());
        return false;
    }
    At(rel).source = sourceStat;
    Put(rel, std::move(*bytes));
    return true;
}

void OutputTree::Sweep(const std::string& folder) {
    const std::string prefix = folder + "/";
    std::vector<std::pair<std::string_view, Entry*>> gone;
    auto first = std::lower_bound(recorded_.begin(), recorded_.end(), prefix,
                                  [](const auto& r, const std::string& p) { return r.first < p; });
    for (auto it = first; it != recorded_.end() && it->first.starts_with(prefix); ++it)
        if (!it->second.expected && it->second.now) gone.emplace_back(it->first, &it->second);
    for (auto it = added_.lower_bound(prefix); it != added_.end() && it->first.starts_with(prefix); ++it)
        if (!it->second.expected && it->second.now) gone.emplace_back(it->first, &it->second);
    std::sort(gone.begin(), gone.end());
    for (auto& [rel, e] : gone) {
        std::error_code ec;
        if (fs::remove(root_ / rel, ec)) removed_.emplace_back(rel);
        e->now.reset();
    }
    if (!gone.empty()) RemoveEmptyFolders(root_ / folder);
}

void OutputTree::Record(CacheState& next, const std::vector<std::string>& extraFiles) {
    // The two sorted lists merged: the records come out sorted.
    auto add = [&](std::pair<const std::string, Entry>* a, std::pair<std::string, Entry>* r) {
        Entry& e = a ? a->second : r->second;
        const std::optional<FileStat>& stat = e.written ? e.written : e.now;
        if (!e.expected || !stat) return;
        next.outputs.push_back({a ? a->first : std::move(r->first), {*stat, e.source}});
    };
    auto r = recorded_.begin();
    auto a = added_.begin();
    while (r != recorded_.end() || a != added_.end()) {
        if (a == added_.end() || (r != recorded_.end() && r->first < a->first))
            add(nullptr, &*r++);
        else
            add(&*a++, nullptr);
    }
    recorded_.clear();
    // Every folder on the way to a kept file, and every folder known before.
    std::set<std::string> folders(folders_.begin(), folders_.end());
    std::string_view last;
    auto addParents = [&](const std::string& rel) {
        const size_t end = rel.rfind('/');
        if (end == std::string::npos || std::string_view(rel).substr(0, end) == last) return;
        last = std::string_view(rel).substr(0, end);
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
            folders.insert(rel.substr(0, slash));
    };
    for (const auto& [rel, o] : next.outputs) addParents(rel);
    for (const auto& rel : extraFiles) addParents(rel);
    folders.erase(kCacheDir);
    std::vector<std::string> list(folders.begin(), folders.end());
    std::vector<std::optional<FileStat>> stats(list.size());
    FolderHandle handle(root_);
    next.outputsCheckedAt = FileClockNow();
    ParallelFor(list.size(), 64, threads_,
                [&](size_t, size_t i) { stats[i] = StatFolder(handle.fd, list[i].c_str()); });
    for (size_t i = 0; i < list.size(); ++i)
        if (stats[i]) next.folders.emplace_back(std::move(list[i]), *stats[i]);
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

bool OutputTree::PutPrivate(const std::string& rel, std::string_view bytes, bool& written, std::string& error,
                            FileStat& stat) const {
    auto old = ReadFileBytes(root_ / rel);
    struct stat st {};
    if (old && *old == bytes && ::stat((root_ / rel).c_str(), &st) == 0 && (st.st_mode & 077) == 0) {
        stat = ToFileStat(st);
        return true;
    }
    written = true;
    return WritePrivateFile(root_ / rel, bytes, error, &stat);
}

}  // namespace cove::pack

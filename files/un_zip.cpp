#include "files/un_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "base/console.h"
#include "files/file_utility.h"

namespace cove {
namespace fs = std::filesystem;

namespace unzip {

std::optional<std::string> ContainedEntryPath(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::vector<std::string_view> segments;
    while (!name.empty()) {
        size_t slash = name.find('/');
        std::string_view segment = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment != "..") {
            segments.push_back(segment);
        } else if (segments.empty()) {
            return std::nullopt;
        } else {
            segments.pop_back();
        }
    }
    std::string path;
    for (std::string_view s : segments) {
        if (!path.empty()) path += '/';
        path += s;
    }
    return path;
}

bool IsDirectoryName(std::string_view name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace unzip

namespace {

constexpr size_t kCopyBuffer = 64 * 1024;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Opens the archive over `bytes` without copying them; `bytes` must outlive it.
// Every entry's local header is checked against the central directory here,
// so a damaged archive fails before the first file is written.
ZipHandle OpenArchive(const std::string& bytes, std::string& error) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    if (!archive) {
        error = zip_error_strerror(&ze);
        if (source) zip_source_free(source);
    }
    zip_error_fini(&ze);
    return ZipHandle(archive);
}

bool WriteAll(int fd, const char* data, size_t size, std::string& error) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::generic_category().message(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// An owned file descriptor (-1: none).
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { Reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; false when the close reported an error (a lost write).
    bool Close() {
        int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

std::string ErrnoText(const std::string& what) { return std::generic_category().message(errno) + ": " + what; }

// Opens (creating it when missing) the folder `relative` below `root`, one
// component at a time and never through a link, so that a link planted on
// the way cannot lead outside `root`.
Fd OpenFolderBelow(const Fd& root, std::string_view relative, std::string& error) {
    Fd current(::dup(root.get()));
    while (current && !relative.empty()) {
        size_t slash = relative.find('/');
        std::string segment(relative.substr(0, slash));
        relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
        if (::mkdirat(current.get(), segment.c_str(), 0777) != 0 && errno != EEXIST) {
            error = ErrnoText(segment);
            return Fd();
        }
        Fd next(::openat(current.get(), segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            error = ErrnoText(segment);
            return Fd();
        }
        current = std::move(next);
    }
    if (!current) error = ErrnoText("the target folder");
    return current;
}

// Creates or truncates the file `relative` below `root` (links refused on the whole way).
Fd OpenFileBelow(const Fd& root, const std::string& relative, std::string& error) {
    size_t slash = relative.rfind('/');
    std::string_view folder = slash == std::string::npos ? std::string_view{} : std::string_view(relative).substr(0, slash);
    std::string file = slash == std::string::npos ? relative : relative.substr(slash + 1);
    Fd parent = OpenFolderBelow(root, folder, error);
    if (!parent) return parent;
    Fd out(::openat(parent.get(), file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) error = ErrnoText(relative);
    return out;
}

// One entry as the unpacking sees it.
struct Entry {
    zip_uint64_t index;
    std::string name;      // as the callback reports it
    std::string relative;  // below the target folder
    bool isDir;
    uint64_t declaredSize;
};

void Fail(const FileUtility::UnZipCallback& fun, const std::string& error) {
    Console::Error("###### UnZip: " + error);
    if (fun) fun(-1, 100, std::nullopt);
}

void Report(const FileUtility::UnZipCallback& fun, int state, int64_t progress,
            std::optional<std::string> name) {
    if (fun) fun(state, progress, name);
}

// The entry's name as the unpacking sees it: a directory entry that starts
// with a backslash loses all its backslashes.
std::string EntryName(const char* raw, bool isDir) {
    std::string name = raw ? raw : "";
    if (isDir && !name.empty() && name.front() == '\\') std::erase(name, '\\');
    return name;
}

std::atomic<int64_t> g_outputBudget{0};

// Every entry, checked before anything is written: names inside the folder,
// declared sizes known, their sum within the budget and the free space.
std::optional<std::vector<Entry>> ListEntries(zip_t* archive, size_t archiveSize, const fs::path& root,
                                              std::string& error) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<Entry> entries;
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        const bool isDir = unzip::IsDirectoryName(raw ? raw : "");
        std::string name = EntryName(raw, isDir);
        auto relative = unzip::ContainedEntryPath(name);
        if (!relative) {
            // The entries before it are still unpacked, then the task fails.
            error = "entry outside the target folder: " + name;
            break;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            error = "no size for entry " + name;
            return std::nullopt;
        }
        if (!isDir) total += st.size;
        entries.push_back({index, std::move(name), std::move(*relative), isDir, st.size});
    }
    const int64_t budget = FileUtility::UnZipOutputBudget(static_cast<int64_t>(archiveSize));
    if (total > static_cast<uint64_t>(budget)) {
        error = "the archive would unpack to " + std::to_string(total) + " bytes, more than the budget of " +
                std::to_string(budget);
        return std::nullopt;
    }
    std::error_code ec;
    fs::space_info space = fs::space(root, ec);
    if (!ec && total > space.available) {
        error = "the archive would unpack to " + std::to_string(total) + " bytes, more than the " +
                std::to_string(space.available) + " bytes free";
        return std::nullopt;
    }
    return entries;  // with `error` set when a bad name ended the list
}

}  // namespace

void FileUtility::SetUnZipOutputBudget(int64_t bytes) { g_outputBudget = bytes > 0 ? bytes : 0; }

int64_t FileUtility::UnZipOutputBudget(int64_t archiveSize) {
    int64_t set = g_outputBudget;
    return set > 0 ? set : std::max(archiveSize * unzip::kDefaultBudgetRatio, unzip::kDefaultBudgetFloor);
}

Task FileUtility::UnZip(std::string d, std::string path, UnZipCallback fun) {
    if (d.empty()) {
        Report(fun, 1, 100, std::nullopt);
        co_return;
    }
    std::string error;
    ZipHandle archive = OpenArchive(d, error);
    if (!archive) {
        Fail(fun, error);
        co_return;
    }
    const fs::path root(path);
    std::error_code ec;
    fs::create_directories(root, ec);
    Fd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) {
        Fail(fun, ErrnoText(path));
        co_return;
    }
    std::optional<std::vector<Entry>> entries = ListEntries(archive.get(), d.size(), root, error);
    if (!entries) {
        Fail(fun, error);
        co_return;
    }
    std::vector<char> buffer(kCopyBuffer);
    int64_t now = 0;
    for (const Entry& e : *entries) {
        if (e.isDir) {
            if (!OpenFolderBelow(rootFd, e.relative, error)) {
                Fail(fun, error + " (entry " + e.name + ")");
                co_return;
            }
            continue;
        }
        Fd out = OpenFileBelow(rootFd, e.relative, error);
        ZipFileHandle in(out ? zip_fopen_index(archive.get(), e.index, 0) : nullptr);
        if (out && !in) error = zip_strerror(archive.get());
        if (!in) {
            Fail(fun, error + " (entry " + e.name + ")");
            co_return;
        }
        uint64_t written = 0;
        size_t sliced = 0;
        for (;;) {
            // One byte past the declared size is enough to see an excess.
            const uint64_t room = e.declaredSize - written + 1;
            zip_int64_t n = zip_fread(in.get(), buffer.data(), std::min<uint64_t>(buffer.size(), room));
            if (n == 0) break;
            if (n < 0) {
                Fail(fun, std::string(zip_file_strerror(in.get())) + " (entry " + e.name + ")");
                co_return;
            }
            if (static_cast<uint64_t>(n) >= room) {
                Fail(fun, "entry " + e.name + " holds more than its declared " + std::to_string(e.declaredSize) +
                              " bytes");
                co_return;
            }
            if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n), error)) {
                Fail(fun, error + " (entry " + e.name + ")");
                co_return;
            }
            written += static_cast<uint64_t>(n);
            sliced += static_cast<size_t>(n);
            if (sliced >= unzip::kBytesPerFrame) {
                sliced = 0;
                co_await NextFrame{};
            }
        }
        if (written != e.declaredSize) {
            Fail(fun, "entry " + e.name + " holds " + std::to_string(written) +
                          " bytes, less than its declared " + std::to_string(e.declaredSize));
            co_return;
        }
        if (!out.Close()) {
            Fail(fun, ErrnoText(e.name));
            co_return;
        }
        now += static_cast<int64_t>(written);
        Report(fun, 0, now * 100 / static_cast<int64_t>(d.size()), e.name);
        co_await NextFrame{};
    }
    if (!error.empty()) {
        Fail(fun, error);
        co_return;
    }
    Report(fun, 1, 100, std::nullopt);
}

}  // namespace cove

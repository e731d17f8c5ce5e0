#include "files/un_zip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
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

// Copies entry `index` to `target`; the length written, or none with `error`.
std::optional<int64_t> ExtractEntry(zip_t* archive, zip_uint64_t index, const fs::path& target,
                                    std::string& error) {
    ZipFileHandle entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        error = zip_strerror(archive);
        return std::nullopt;
    }
    // O_NOFOLLOW: a link planted at the target must not redirect the write.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::generic_category().message(errno) + ": " + target.string();
        return std::nullopt;
    }
    std::vector<char> buffer(kCopyBuffer);
    int64_t length = 0;
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            error = zip_file_strerror(entry.get());
            ok = false;
            break;
        }
        if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n), error)) {
            ok = false;
            break;
        }
        length += n;
    }
    if (::close(fd) != 0 && ok) {
        error = std::generic_category().message(errno);
        ok = false;
    }
    if (!ok) return std::nullopt;
    return length;
}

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

}  // namespace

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
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    int64_t now = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const bool isDir = unzip::IsDirectoryName(raw ? raw : "");
        std::string name = EntryName(raw, isDir);
        auto relative = unzip::ContainedEntryPath(name);
        if (!relative) {
            Fail(fun, "entry outside the target folder: " + name);
            co_return;
        }
        fs::path target = relative->empty() ? root : root / *relative;
        std::error_code ec;
        fs::create_directories(isDir ? target : target.parent_path(), ec);
        if (ec) {
            Fail(fun, ec.message() + ": " + name);
            co_return;
        }
        if (isDir) continue;
        auto length = ExtractEntry(archive.get(), static_cast<zip_uint64_t>(i), target, error);
        if (!length) {
            Fail(fun, error + " (entry " + name + ")");
            co_return;
        }
        now += *length;
        Report(fun, 0, now * 100 / static_cast<int64_t>(d.size()), name);
        co_await NextFrame{};
    }
    Report(fun, 1, 100, std::nullopt);
}

}  // namespace cove

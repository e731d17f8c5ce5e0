#include "files/file_utility.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/ascii.h"
#include "base/console.h"
#include "base/format.h"
#include "base/utf8.h"

namespace cove {
namespace fs = std::filesystem;

namespace {

fs::path ToPath(std::string_view path) {
    return fs::path(std::string(path));
}

std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

void PrintFailure(std::string_view format, std::string_view path, const std::error_code& ec) {
    Console::Error(Format(format, path, ec.message()));
}

// An error text that names the path, for messages that carry only one value.
std::string ErrorWithPath(const std::error_code& ec, const fs::path& path) {
    return ec.message() + ": " + path.string();
}

// The POSIX form of clearing a read-only attribute. Best effort: a file on a
// read-only volume can still be read.
void GiveOwnerWrite(const fs::path& path, fs::file_status status) {
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) return;
    if ((status.permissions() & fs::perms::owner_write) != fs::perms::none) return;
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow,
                    ignored);
}

void GiveOwnerWrite(const fs::path& path) {
    std::error_code ignored;
    GiveOwnerWrite(path, fs::symlink_status(path, ignored));
}

bool CreateParentDir(const fs::path& file, std::error_code& ec) {
    fs::path parent = file.parent_path();
    if (parent.empty()) return true;
    if (fs::is_directory(parent, ec)) return true;
    fs::create_directories(parent, ec);
    return !ec;
}

bool CreateDir(const fs::path& dir, std::error_code& ec) {
    if (fs::is_directory(dir, ec)) return true;
    if (fs::exists(fs::symlink_status(dir, ec))) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    ec.clear();
    fs::create_directories(dir, ec);
    return !ec;
}

// --- Atomic replace ---

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

FileUtility::ReplaceHook& Hook() {
    static FileUtility::ReplaceHook hook;
    return hook;
}

FileUtility::RemoveHook& RemovalHook() {
    static FileUtility::RemoveHook hook;
    return hook;
}

// True (with `ec` set) when the test seam fails the removal of `path`.
bool HookFailsRemove(const fs::path& path, std::error_code& ec) {
    std::lock_guard lock(HookMutex());
    if (!RemovalHook()) return false;
    ec = RemovalHook()(path.string());
    return static_cast<bool>(ec);
}

bool HookAllowsReplace(const fs::path& temp, const fs::path& target) {
    std::lock_guard lock(HookMutex());
    return !Hook() || Hook()(temp.string(), target.string());
}

// A name of the same folder that no other writer (thread or process) picks.
// Long names are shortened so that the suffix still fits the name limit.
fs::path TempPathFor(const fs::path& target) {
    static std::atomic<uint64_t> counter{0};
    std::string base = target.filename().string().substr(0, 96);
    std::string name =
        "." + base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    return target.parent_path() / name;
}

// Whether `file` is a replacing write's temporary (".name.tmp-<pid>-<n>"):
// in flight, or left behind by a crash. Listings never show them.
bool IsReplaceTemporary(const fs::path& file) {
    const std::string name = file.filename().string();
    if (name.empty() || name[0] != '.') return false;
    size_t tag = name.rfind(".tmp-");
    if (tag == std::string::npos || tag == 0) return false;
    std::string_view rest = std::string_view(name).substr(tag + 5);
    size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return false;
    auto digits = [](std::string_view t) {
        return t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

// The writer process of a temporary name (IsReplaceTemporary holds).
std::optional<pid_t> TemporaryWriter(const fs::path& file) {
    const std::string name = file.filename().string();
    std::string_view rest = std::string_view(name).substr(name.rfind(".tmp-") + 5);
    std::string_view digits = rest.substr(0, rest.find('-'));
    if (digits.size() > 9) return std::nullopt;  // no pid is this long
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

bool ProcessIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

bool WriteAll(int fd, std::string_view bytes, std::error_code& ec) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = LastError();
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void SyncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The mode for the replacement: the old file's, with owner write; a new file
// gets the usual 0666 less the umask.
mode_t ReplacementMode(const fs::path& target, bool& keepOld) {
    struct stat st {};
    keepOld = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return keepOld ? ((st.st_mode & 07777) | S_IWUSR) : 0666;
}

// Fills, flushes and closes the temporary file; false with `ec` on failure.
template <typename Fill>
bool WriteTemp(int fd, mode_t mode, bool keepOld, Fill&& fill, std::error_code& ec) {
    bool ok = true;
    // The umask does not apply: an existing file keeps its own permissions.
    if (keepOld && ::fchmod(fd, mode) != 0) ok = false, ec = LastError();
    if (ok) ok = fill(fd, ec);
    if (ok && ::fsync(fd) != 0) ok = false, ec = LastError();
    if (::close(fd) != 0 && ok) ok = false, ec = LastError();
    return ok;
}

// Writes a temporary file with `fill`, flushes it, and renames it over
// `target`. On any failure the temporary file is gone and `target` untouched.
template <typename Fill>
bool ReplaceFile(const fs::path& target, Fill&& fill, std::error_code& ec) {
    fs::path temp = TempPathFor(target);
    bool keepOld = false;
    mode_t mode = ReplacementMode(target, keepOld);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        ec = LastError();
        return false;
    }
    bool ok = WriteTemp(fd, mode, keepOld, fill, ec);
    if (ok && !HookAllowsReplace(temp, target)) ok = false, ec = std::make_error_code(std::errc::interrupted);
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, ec = LastError();
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectory(target.parent_path());
    return true;
}

bool ReplaceWithBytes(const fs::path& target, std::string_view bytes, std::error_code& ec) {
    if (!CreateParentDir(target, ec)) return false;
    return ReplaceFile(
        target, [&](int fd, std::error_code& e) { return WriteAll(fd, bytes, e); }, ec);
}

bool CopyInto(int from, int to, std::error_code& ec) {
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = LastError();
            return false;
        }
        if (!WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(n)), ec)) return false;
    }
}

bool ReplaceWithCopy(const fs::path& source, const fs::path& target, std::error_code& ec) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ec = LastError();
        return false;
    }
    bool ok = CreateParentDir(target, ec) &&
              ReplaceFile(
                  target, [&](int fd, std::error_code& e) { return CopyInto(in, fd, e); }, ec);
    ::close(in);
    return ok;
}

// --- Reads ---

std::optional<std::string> ReadBytes(const fs::path& path, std::error_code& ec) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ec = LastError();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        ec = std::make_error_code(std::errc::is_a_directory);
        return std::nullopt;
    }
    std::string bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = LastError();
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The shared front of the three reads: quiet none for an empty path or a
// missing file, one error line for any other failure.
std::optional<std::string> SafeRead(std::string_view inFile, std::string_view message) {
    if (inFile.empty()) return std::nullopt;
    fs::path path = ToPath(inFile);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return std::nullopt;
    GiveOwnerWrite(path, status);
    auto bytes = ReadBytes(path, ec);
    if (!bytes) PrintFailure(message, inFile, ec);
    return bytes;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// --- Listings ---

template <typename Keep>
std::optional<FileUtility::FileList> ListTree(const fs::path& root, bool wantDirs, Keep&& keep,
                                              std::error_code& ec) {
    FileUtility::FileList found;
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        bool isDir = it->is_directory(typeError);
        bool isFile = !isDir && it->exists(typeError);
        if (isFile && IsReplaceTemporary(it->path())) continue;
        if ((wantDirs ? isDir : isFile) && keep(it->path())) found.push_back(it->path().string());
    }
    if (ec) return std::nullopt;
    std::sort(found.begin(), found.end());
    return found;
}

bool IsSameOrInside(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    fs::path a = fs::weakly_canonical(inner, ec);
    if (ec) return false;
    fs::path b = fs::weakly_canonical(outer, ec);
    if (ec) return false;
    fs::path rel = a.lexically_relative(b);
    return !rel.empty() && *rel.begin() != "..";
}

struct FolderEntries {
    std::vector<fs::path> files;
    std::vector<fs::path> dirs;
};

bool ReadFolder(const fs::path& dir, FolderEntries& out, std::error_code& ec) {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        (it->is_directory(typeError) ? out.dirs : out.files).push_back(it->path());
    }
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.dirs.begin(), out.dirs.end());
    return !ec;
}

// The shared body of CopyFolder and MoveFolder once `to` exists: files first,
// then each subfolder through `recurse`. False after the first file error
// (already printed with `tag`) or when any subfolder failed.
template <typename Recurse>
bool CopyTree(const fs::path& from, const fs::path& to, std::string_view tag, Recurse&& recurse) {
    std::error_code ec;
    FolderEntries entries;
    if (!ReadFolder(from, entries, ec)) {
        Console::Error(std::string(tag) + ErrorWithPath(ec, from));
        return false;
    }
    for (const auto& file : entries.files) {
        if (!ReplaceWithCopy(file, to / file.filename(), ec)) {
            Console::Error(std::string(tag) + ErrorWithPath(ec, file));
            return false;
        }
    }
    bool ok = true;
    for (const auto& dir : entries.dirs) ok = recurse(dir, to / dir.filename()) && ok;
    return ok;
}

}  // namespace

// --- Paths ---

std::string FileUtility::FormatToSysFilePath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::optional<std::string> FileUtility::GetFileName(std::string_view path) {
    std::string sys = FormatToSysFilePath(path);
    size_t sep = sys.rfind('\\');
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = sys.rfind('.');
    if (dot == std::string::npos || dot < start) return std::nullopt;
    return sys.substr(start, dot - start);
}

std::string FileUtility::GetFileExtension(std::string_view path) {
    size_t sep = path.find_last_of("/\\");
    size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < start || dot + 1 == path.size()) return {};
    return AsciiLower(path.substr(dot));
}

// --- Listings ---

std::optional<FileUtility::FileList> FileUtility::GetSpecifyFilesInFolder(
    std::string_view path, const std::vector<std::string>* extensions, bool exclude) {
    if (path.empty()) return std::nullopt;
    fs::path root = ToPath(path);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return std::nullopt;
    auto keep = [&](const fs::path& file) {
        if (!extensions) return true;
        bool listed = std::find(extensions->begin(), extensions->end(), GetFileExtension(file.string())) !=
                      extensions->end();
        return listed != exclude;
    };
    auto files = ListTree(root, false, keep, ec);
    if (!files) PrintFailure("GetSpecifyFilesInFolder failed! path = {0} with err = {1}", path, ec);
    return files;
}

std::optional<FileUtility::FileList> FileUtility::GetSpecifyFilesInFolder(std::string_view path,
                                                                          std::string_view pattern) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    auto keep = [&](const fs::path& file) { return MatchWildcard(file.filename().string(), pattern); };
    auto files = ListTree(ToPath(path), false, keep, ec);
    if (!files) PrintFailure("GetSpecifyFilesInFolder failed! path = {0} with err = {1}", path, ec);
    return files;
}

std::optional<FileUtility::FileList> FileUtility::GetAllFilesInFolder(std::string_view path) {
    return GetSpecifyFilesInFolder(path, nullptr, false);
}

std::optional<FileUtility::FileList> FileUtility::GetAllDirsInFolder(std::string_view path) {
    std::error_code ec;
    auto dirs = ListTree(
        ToPath(path), true, [](const fs::path&) { return true; }, ec);
    if (!dirs) PrintFailure("GetAllDirsInFolder failed! path = {0} with err = {1}", path, ec);
    return dirs;
}

bool FileUtility::GetFilePathMap(std::string_view path, FilePathMap& dict, std::string_view exName) {
    fs::path root = ToPath(path);
    std::error_code ec;
    if (path.empty() || !fs::is_directory(root, ec)) return true;
    auto files = ListTree(
        root, false, [&](const fs::path& f) { return MatchWildcard(f.filename().string(), exName); }, ec);
    if (!files) {
        Console::Error(Format("###### GetFilePathMap: {0}", ErrorWithPath(ec, root)));
        return false;
    }
    for (std::string& full : *files) {
        std::replace(full.begin(), full.end(), '\\', '/');
        std::string name = fs::path(full).filename().string();
        if (dict.count(name)) {
            Console::Warning(Format("****** skip file:{0}\n{1}", name, full));
            continue;
        }
        dict.emplace(std::move(name), std::move(full));
    }
    return true;
}

bool FileUtility::MatchWildcard(std::string_view name, std::string_view pattern) {
    // "*.*" takes every name, with or without a dot: it is the "all files"
    // pattern of stored listings, which hold extensionless names too.
    if (pattern == "*.*") return true;
    // Greedy match with one backtrack point: the last "*" seen.
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// --- Directory creation ---

bool FileUtility::CheckFileAndCreateDirWhenNeeded(std::string_view filePath) {
    if (filePath.empty()) return true;
    std::error_code ec;
    if (CreateParentDir(ToPath(filePath), ec)) return true;
    PrintFailure("CheckFileAndCreateDirWhenNeeded failed! path = {0} with err = {1}", filePath, ec);
    return false;
}

bool FileUtility::CheckDirAndCreateWhenNeeded(std::string_view folderPath) {
    if (folderPath.empty()) return true;
    std::error_code ec;
    if (CreateDir(ToPath(folderPath), ec)) return true;
    PrintFailure("CheckDirAndCreateWhenNeeded failed! path = {0} with err = {1}", folderPath, ec);
    return false;
}

// --- Safe operations ---

bool FileUtility::SafeWriteAllBytes(std::string_view outFile, std::string_view outBytes) {
    if (outFile.empty()) return false;
    std::error_code ec;
    if (ReplaceWithBytes(ToPath(outFile), outBytes, ec)) return true;
    PrintFailure("SafeWriteAllBytes failed! path = {0} with err = {1}", outFile, ec);
    return false;
}

bool FileUtility::SafeWriteAllLines(std::string_view outFile, const std::vector<std::string>& outLines) {
    if (outFile.empty()) return false;
    std::string text;
    for (const auto& line : outLines) {
        text += line;
        text += '\n';
    }
    std::error_code ec;
    if (ReplaceWithBytes(ToPath(outFile), text, ec)) return true;
    PrintFailure("SafeWriteAllLines failed! path = {0} with err = {1}", outFile, ec);
    return false;
}

bool FileUtility::SafeWriteAllText(std::string_view outFile, std::string_view text) {
    if (outFile.empty()) return false;
    std::error_code ec;
    if (ReplaceWithBytes(ToPath(outFile), text, ec)) return true;
    PrintFailure("SafeWriteAllText failed! path = {0} with err = {1}", outFile, ec);
    return false;
}

std::optional<std::string> FileUtility::SafeReadAllBytes(std::string_view inFile) {
    return SafeRead(inFile, "SafeReadAllBytes failed! path = {0} with err = {1}");
}

std::optional<std::string> FileUtility::ReadWholeFile(std::string_view path) {
    if (path.empty()) return std::nullopt;
    const fs::path file = ToPath(path);
    std::error_code ec;
    // Regular files only: opening a pipe would wait for a writer.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return ReadBytes(file, ec);
}

std::optional<std::vector<std::string>> FileUtility::SafeReadAllLines(std::string_view inFile) {
    auto bytes = SafeRead(inFile, "SafeReadAllLines failed! path = {0} with err = {1}");
    if (!bytes) return std::nullopt;
    return SplitLines(utf8::DecodeText(*bytes));
}

std::optional<std::string> FileUtility::SafeReadAllText(std::string_view inFile) {
    auto bytes = SafeRead(inFile, "SafeReadAllText failed! path = {0} with err = {1}");
    if (!bytes) return std::nullopt;
    return utf8::DecodeText(*bytes);
}

bool FileUtility::SafeDeleteFile(std::string_view filePath) {
    if (filePath.empty()) return true;
    fs::path path = ToPath(filePath);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) return true;
    if (fs::is_directory(status)) {
        ec = std::make_error_code(std::errc::is_a_directory);
    } else {
        GiveOwnerWrite(path, status);
        if (::unlink(path.c_str()) == 0) return true;
        ec = LastError();
    }
    PrintFailure("SafeDeleteFile failed! path = {0} with err: {1}", filePath, ec);
    return false;
}

bool FileUtility::SafeDeleteDir(std::string_view folderPath) {
    if (folderPath.empty()) return true;
    std::error_code ec;
    if (!fs::is_directory(ToPath(folderPath), ec)) return true;
    if (DeleteDirectory(folderPath, ec)) return true;
    PrintFailure("SafeDeleteDir failed! path = {0} with err: {1}", folderPath, ec);
    return false;
}

bool FileUtility::SafeClearDir(std::string_view folderPath) {
    if (folderPath.empty()) return true;
    fs::path path = ToPath(folderPath);
    std::error_code ec;
    bool ok = (!fs::is_directory(path, ec) || DeleteDirectory(folderPath, ec)) && CreateDir(path, ec);
    if (ok) return true;
    PrintFailure("SafeClearDir failed! path = {0} with err = {1}", folderPath, ec);
    return false;
}

bool FileUtility::SafeRenameFile(std::string_view sourceFileName, std::string_view destFileName) {
    if (sourceFileName.empty() || destFileName.empty()) return false;
    fs::path source = ToPath(sourceFileName), dest = ToPath(destFileName);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(source, ec);
    if (!fs::exists(status) || fs::is_directory(status)) return true;
    GiveOwnerWrite(source, status);
    // rename() replaces the destination in one step; deleting it first would
    // open a window in which neither file exists.
    if (::rename(source.c_str(), dest.c_str()) == 0) {
        SyncDirectory(dest.parent_path());
        return true;
    }
    ec = LastError();
    if (ec == std::errc::cross_device_link && ReplaceWithCopy(source, dest, ec) &&
        ::unlink(source.c_str()) == 0)
        return true;
    PrintFailure("SafeRenameFile failed! path = {0} with err: {1}", sourceFileName, ec);
    return false;
}

bool FileUtility::SafeCopyFile(std::string_view fromFile, std::string_view toFile) {
    if (fromFile.empty() || toFile.empty()) return false;
    fs::path from = ToPath(fromFile);
    std::error_code ec;
    fs::file_status status = fs::status(from, ec);
    if (!fs::exists(status) || fs::is_directory(status)) return false;
    if (ReplaceWithCopy(from, ToPath(toFile), ec)) return true;
    Console::Error(Format("SafeCopyFile failed! formFile = {0}, toFile = {1}, with err = {2}", fromFile,
                          toFile, ec.message()));
    return false;
}

size_t FileUtility::SweepStaleTemporaries(std::string_view folderPath) {
    std::error_code ec;
    size_t removed = 0;
    for (fs::directory_iterator it(fs::path(folderPath), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        if (!IsReplaceTemporary(file)) continue;
        std::optional<pid_t> writer = TemporaryWriter(file);
        if (!writer || *writer == ::getpid() || !ProcessIsGone(*writer)) continue;
        if (::unlink(file.c_str()) == 0) ++removed;
    }
    return removed;
}

bool FileUtility::DeleteDirectory(std::string_view dirPath, std::error_code& ec) {
    fs::path dir = ToPath(dirPath);
    ec.clear();
    fs::file_status status = fs::symlink_status(dir, ec);
    if (ec) return false;
    if (fs::is_symlink(status)) return fs::remove(dir, ec), !ec;
    GiveOwnerWrite(dir, status);
    FolderEntries entries;
    if (!ReadFolder(dir, entries, ec)) return false;
    for (const auto& file : entries.files) {
        GiveOwnerWrite(file);
        if (HookFailsRemove(file, ec)) return false;
        if (::unlink(file.c_str()) != 0) return (ec = LastError(), false);
    }
    for (const auto& sub : entries.dirs) {
        if (!DeleteDirectory(sub.string(), ec)) return false;
    }
    if (HookFailsRemove(dir, ec)) return false;
    return fs::remove(dir, ec), !ec;
}

// --- Folder copies ---

bool FileUtility::CopyFolder(std::string_view from, std::string_view to, bool isDelPathFrom,
                             bool isClearPathTo) {
    constexpr std::string_view tag = "###### CopyFolder:";
    fs::path source = ToPath(from), dest = ToPath(to);
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        Console::Error(std::string(tag) + std::string(from));
        return false;
    }
    if (IsSameOrInside(dest, source)) {
        Console::Error(std::string(tag) + "the destination lies inside the source: " + std::string(to));
        return false;
    }
    if (isClearPathTo) SafeDeleteDir(to);
    if (!CreateDir(dest, ec)) {
        Console::Error(std::string(tag) + ErrorWithPath(ec, dest));
        return false;
    }
    bool ok = CopyTree(source, dest, tag, [](const fs::path& s, const fs::path& d) {
        return CopyFolder(s.string(), d.string(), false, false);
    });
    // A partial copy keeps its source: deleting it would lose the files that
    // did not arrive.
    if (ok && isDelPathFrom) ok = SafeDeleteDir(from);
    return ok;
}

bool FileUtility::MoveFolder(std::string_view sourcePath, std::string_view destPath, bool isDelDestPath) {
    constexpr std::string_view tag = "###### MoveFolder:";
    fs::path source = ToPath(sourcePath), dest = ToPath(destPath);
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        Console::Error(std::string(tag) + std::string(sourcePath));
        return false;
    }
    if (IsSameOrInside(dest, source)) {
        Console::Error(std::string(tag) + "the destination lies inside the source: " + std::string(destPath));
        return false;
    }
    if (fs::exists(dest, ec) && isDelDestPath) SafeDeleteDir(destPath);
    if (!CreateDir(dest, ec)) {
        Console::Error(std::string(tag) + ErrorWithPath(ec, dest));
        return false;
    }
    return CopyTree(source, dest, tag, [](const fs::path& s, const fs::path& d) {
        return MoveFolder(s.string(), d.string(), false);
    });
}

// --- Test seam ---

void FileUtility::SetReplaceHookForTesting(ReplaceHook hook) {
    std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

void FileUtility::SetRemoveHookForTesting(RemoveHook hook) {
    std::lock_guard lock(HookMutex());
    RemovalHook() = std::move(hook);
}

}  // namespace cove

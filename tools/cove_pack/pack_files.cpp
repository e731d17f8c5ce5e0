#include "tools/cove_pack/pack_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_utility.h"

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

bool WriteWithMode(const fs::path& path, std::string_view bytes, mode_t mode, std::string& error) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const fs::path temp = TemporaryBeside(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteThrough(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        fs::remove(temp, ec);
    }
    return ok;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const fs::path& path) {
    return FileUtility::ReadWholeFile(path.string());
}

bool WriteFileBytes(const fs::path& path, std::string_view bytes, std::string& error) {
    return WriteWithMode(path, bytes, 0644, error);
}

bool WriteFileIfChanged(const fs::path& path, std::string_view bytes, bool& written, std::string& error) {
    written = false;
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!ec && size == bytes.size()) {
        auto old = ReadFileBytes(path);
        if (old && *old == bytes) return true;
    }
    written = true;
    return WriteFileBytes(path, bytes, error);
}

bool WritePrivateFile(const fs::path& path, std::string_view bytes, std::string& error) {
    return WriteWithMode(path, bytes, 0600, error);
}

std::string RelativeGeneric(const fs::path& path, const fs::path& root) {
    return path.lexically_relative(root).generic_string();
}

}  // namespace cove::pack

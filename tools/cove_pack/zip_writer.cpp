#include "tools/cove_pack/zip_writer.h"

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

namespace cove::pack {

namespace {

constexpr uint16_t kVersion = 20;  // 2.0: deflate
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01

void Put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::optional<std::string> RawDeflate(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

ZipEntry MakeZipEntry(std::string name, std::string_view data) {
    ZipEntry e;
    e.name = std::move(name);
    e.size = data.size();
    e.crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    auto deflated = data.size() > 0 ? RawDeflate(data) : std::nullopt;
    if (deflated && deflated->size() < data.size()) {
        e.method = 8;
        e.compressed = std::move(*deflated);
    } else {
        e.method = 0;
        e.compressed.assign(data);
    }
    return e;
}

ZipEntryView ViewOf(const ZipEntry& e) {
    return {e.name, e.crc, e.size, e.method, e.compressed};
}

std::optional<std::string> WriteZip(const std::vector<ZipEntry>& entries) {
    std::vector<ZipEntryView> views;
    views.reserve(entries.size());
    for (const auto& e : entries) views.push_back(ViewOf(e));
    return WriteZip(views);
}

namespace {

uint16_t Get16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t Get32(std::string_view b, size_t at) {
    return uint32_t(Get16(b, at)) | uint32_t(Get16(b, at + 2)) << 16;
}

}  // namespace

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();

size_t LocalLength(const ZipEntryView& e) {
    return 30 + e.name.size() + e.compressed.size();
}

void AppendLocalHeader(std::string& out, const ZipEntryView& e) {
    Put32(out, 0x04034b50);
    Put16(out, kVersion);
    Put16(out, 0x0800);  // names are UTF-8
    Put16(out, e.method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, e.crc);
    Put32(out, static_cast<uint32_t>(e.compressed.size()));
    Put32(out, static_cast<uint32_t>(e.size));
    Put16(out, static_cast<uint16_t>(e.name.size()));
    Put16(out, 0);
    out += e.name;
}

void AppendCentral(std::string& central, const ZipEntryView& e, uint64_t csize, uint32_t offset) {
    Put32(central, 0x02014b50);
    Put16(central, (3 << 8) | kVersion);  // made on a Unix-like system
    Put16(central, kVersion);
    Put16(central, 0x0800);
    Put16(central, e.method);
    Put16(central, kDosTime);
    Put16(central, kDosDate);
    Put32(central, e.crc);
    Put32(central, static_cast<uint32_t>(csize));
    Put32(central, static_cast<uint32_t>(e.size));
    Put16(central, static_cast<uint16_t>(e.name.size()));
    Put16(central, 0);               // extra
    Put16(central, 0);               // comment
    Put16(central, 0);               // disk
    Put16(central, 0);               // internal attributes
    Put32(central, 0100644u << 16);  // a regular file, rw-r--r--
    Put32(central, offset);
    central += e.name;
}

void AppendEnd(std::string& out, size_t count, size_t centralSize, uint32_t centralOffset) {
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(count));
    Put16(out, static_cast<uint16_t>(count));
    Put32(out, static_cast<uint32_t>(centralSize));
    Put32(out, centralOffset);
    Put16(out, 0);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Copies `length` bytes at `offset` of `from` to the end of `to`: in the
// kernel where it can, through a buffer where it cannot.
bool CopyRange(int from, uint64_t offset, uint64_t length, int to) {
    auto in = static_cast<off_t>(offset);
    while (length > 0) {
        const ssize_t n = ::copy_file_range(from, &in, to, nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length -= static_cast<uint64_t>(n);
    }
    char buffer[1 << 16];
    while (length > 0) {
        const ssize_t n = ::pread(from, buffer, std::min<uint64_t>(length, sizeof buffer), in);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
        in += n;
        length -= static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> WriteZip(const std::vector<ZipEntryView>& entries) {
    if (entries.size() >= 0xffff) return std::nullopt;
    std::string out, central;
    size_t total = 0, names = 0;
    for (const auto& e : entries) {
        total += LocalLength(e);
        names += 46 + e.name.size();
    }
    out.reserve(total + names + 22);
    central.reserve(names);
    for (const auto& e : entries) {
        if (e.size >= kMax || e.compressed.size() >= kMax || e.name.size() >= 0xffff || out.size() >= kMax)
            return std::nullopt;
        const auto offset = static_cast<uint32_t>(out.size());
        AppendLocalHeader(out, e);
        out += e.compressed;
        AppendCentral(central, e, e.compressed.size(), offset);
    }
    if (out.size() + central.size() >= kMax) return std::nullopt;
    const auto centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    AppendEnd(out, entries.size(), central.size(), centralOffset);
    return out;
}

std::optional<ZipDirectory> ReadZipDirectory(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 22) return std::nullopt;
    const auto size = static_cast<uint64_t>(st.st_size);
    const uint64_t tailSize = std::min<uint64_t>(size, 22 + 0xffff);
    std::string tail(tailSize, '\0');
    if (::pread(fd, tail.data(), tailSize, static_cast<off_t>(size - tailSize)) != static_cast<ssize_t>(tailSize))
        return std::nullopt;
    size_t end = std::string::npos;
    for (size_t at = tail.size() - 22;; --at) {
        if (Get32(tail, at) == 0x06054b50) {
            end = at;
            break;
        }
        if (at == 0) break;
    }
    if (end == std::string::npos) return std::nullopt;
    const size_t count = Get16(tail, end + 10);
    const uint64_t centralSize = Get32(tail, end + 12);
    const uint64_t centralOffset = Get32(tail, end + 16);
    if (centralOffset + centralSize > size - tailSize + end) return std::nullopt;
    ZipDirectory dir;
    dir.bytes.resize(centralSize);
    if (::pread(fd, dir.bytes.data(), centralSize, static_cast<off_t>(centralOffset)) !=
        static_cast<ssize_t>(centralSize))
        return std::nullopt;
    const std::string_view b(dir.bytes);
    dir.entries.reserve(count);
    dir.offsets.reserve(count);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (at + 46 > b.size() || Get32(b, at) != 0x02014b50) return std::nullopt;
        ZipEntryView e;
        e.method = Get16(b, at + 10);
        e.crc = Get32(b, at + 16);
        const size_t csize = Get32(b, at + 20);
        e.size = Get32(b, at + 24);
        const size_t nameLen = Get16(b, at + 28), extraLen = Get16(b, at + 30), commentLen = Get16(b, at + 32);
        const uint64_t local = Get32(b, at + 42);
        if (at + 46 + nameLen > b.size() || local + 30 + nameLen + csize > centralOffset) return std::nullopt;
        e.name = b.substr(at + 46, nameLen);
        dir.entries.push_back(e);  // without its data: a spliced entry is copied, never read
        dir.offsets.push_back(local);
        dir.compressedSizes.push_back(csize);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return dir;
}

bool WriteZipSpliced(int out, const std::vector<ZipMember>& members, int old) {
    if (members.size() >= 0xffff) return false;
    std::string central;
    uint64_t pos = 0;
    for (size_t i = 0; i < members.size();) {
        if (members[i].oldOffset) {
            // A run of old entries lying back to back is one copy.
            const uint64_t start = *members[i].oldOffset;
            uint64_t length = 0;
            for (; i < members.size() && members[i].oldOffset && *members[i].oldOffset == start + length; ++i) {
                const ZipEntryView& e = members[i].entry;
                if (pos + length >= kMax) return false;
                AppendCentral(central, e, members[i].oldCompressedSize, static_cast<uint32_t>(pos + length));
                length += 30 + e.name.size() + members[i].oldCompressedSize;
            }
            if (!CopyRange(old, start, length, out)) return false;
            pos += length;
            continue;
        }
        const ZipEntryView& e = members[i++].entry;
        if (e.size >= kMax || e.compressed.size() >= kMax || e.name.size() >= 0xffff || pos >= kMax) return false;
        std::string local;
        AppendLocalHeader(local, e);
        AppendCentral(central, e, e.compressed.size(), static_cast<uint32_t>(pos));
        if (!WriteAll(out, local) || !WriteAll(out, e.compressed)) return false;
        pos += local.size() + e.compressed.size();
    }
    if (pos + central.size() >= kMax) return false;
    std::string tail = std::move(central);
    const size_t centralSize = tail.size();
    AppendEnd(tail, members.size(), centralSize, static_cast<uint32_t>(pos));
    return WriteAll(out, tail);
}

namespace {

template <typename Fill>
bool ForEachEntry(const std::filesystem::path& path, zip_flags_t flags, Fill fill) {
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &err));
    if (!archive) return false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) return false;
        zip_file_t* file = zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), flags);
        if (!file) return false;
        const uint64_t want = (flags & ZIP_FL_COMPRESSED) ? st.comp_size : st.size;
        std::string data(want, '\0');
        zip_int64_t got = want ? zip_fread(file, data.data(), want) : 0;
        zip_fclose(file);
        if (got < 0 || static_cast<uint64_t>(got) != want) return false;
        fill(st, std::move(data));
    }
    return true;
}

}  // namespace


// The central directory read straight from the bytes: one read of the file
// instead of a seek and a read per entry, which an incremental build of a
// few thousand modules would otherwise spend most of its time on. Archives
// this does not understand (zip64, split, damaged) read as none, and the
// caller builds them afresh.
std::optional<std::map<std::string, ZipEntry>> ReadZipEntries(const std::filesystem::path& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return ParseZipEntries(bytes);
}

std::optional<std::map<std::string, ZipEntry>> ParseZipEntries(std::string_view bytes) {
    auto views = ParseZipEntryViews(bytes);
    if (!views) return std::nullopt;
    std::map<std::string, ZipEntry> out;
    for (const auto& v : *views) {
        ZipEntry e;
        e.name.assign(v.name);
        e.crc = v.crc;
        e.size = v.size;
        e.method = v.method;
        e.compressed.assign(v.compressed);
        out[e.name] = std::move(e);
    }
    return out;
}

std::optional<std::vector<ZipEntryView>> ParseZipEntryViews(std::string_view bytes) {
    const std::string_view b(bytes);
    if (b.size() < 22) return std::nullopt;
    size_t end = std::string_view::npos;
    for (size_t at = b.size() - 22;; --at) {
        if (Get32(b, at) == 0x06054b50) {
            end = at;
            break;
        }
        if (at == 0 || b.size() - at > 22 + 0xffff) break;
    }
    if (end == std::string_view::npos) return std::nullopt;
    const size_t count = Get16(b, end + 10);
    size_t at = Get32(b, end + 16);
    std::vector<ZipEntryView> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (at + 46 > end || Get32(b, at) != 0x02014b50) return std::nullopt;
        ZipEntryView e;
        e.method = Get16(b, at + 10);
        e.crc = Get32(b, at + 16);
        const size_t csize = Get32(b, at + 20);
        e.size = Get32(b, at + 24);
        const size_t nameLen = Get16(b, at + 28), extraLen = Get16(b, at + 30),
                     commentLen = Get16(b, at + 32);
        const size_t local = Get32(b, at + 42);
        if (at + 46 + nameLen > end || local + 30 > end || Get32(b, local) != 0x04034b50) return std::nullopt;
        e.name = b.substr(at + 46, nameLen);
        const size_t data = local + 30 + Get16(b, local + 26) + Get16(b, local + 28);
        if (data + csize > end || (e.method != 0 && e.method != 8)) return std::nullopt;
        e.compressed = b.substr(data, csize);
        out.push_back(e);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

std::optional<std::map<std::string, std::string>> ReadZipContents(const std::filesystem::path& path) {
    std::map<std::string, std::string> out;
    bool ok = ForEachEntry(path, 0,
                           [&](const zip_stat_t& st, std::string data) { out[st.name] = std::move(data); });
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace cove::pack

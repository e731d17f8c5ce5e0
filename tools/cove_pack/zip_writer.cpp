#include "tools/cove_pack/zip_writer.h"

#include <zip.h>
#include <zlib.h>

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
    e.crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()),
                                        static_cast<uInt>(data.size())));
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

std::optional<std::string> WriteZip(const std::vector<ZipEntry>& entries) {
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    if (entries.size() >= 0xffff) return std::nullopt;
    std::string out, central;
    for (const auto& e : entries) {
        if (e.size >= kMax || e.compressed.size() >= kMax || e.name.size() >= 0xffff || out.size() >= kMax)
            return std::nullopt;
        const auto offset = static_cast<uint32_t>(out.size());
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
        out += e.compressed;

        Put32(central, 0x02014b50);
        Put16(central, (3 << 8) | kVersion);  // made on a Unix-like system
        Put16(central, kVersion);
        Put16(central, 0x0800);
        Put16(central, e.method);
        Put16(central, kDosTime);
        Put16(central, kDosDate);
        Put32(central, e.crc);
        Put32(central, static_cast<uint32_t>(e.compressed.size()));
        Put32(central, static_cast<uint32_t>(e.size));
        Put16(central, static_cast<uint16_t>(e.name.size()));
        Put16(central, 0);                  // extra
        Put16(central, 0);                  // comment
        Put16(central, 0);                  // disk
        Put16(central, 0);                  // internal attributes
        Put32(central, 0100644u << 16);     // a regular file, rw-r--r--
        Put32(central, offset);
        central += e.name;
    }
    if (out.size() + central.size() >= kMax) return std::nullopt;
    const auto centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(entries.size()));
    Put16(out, static_cast<uint16_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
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

std::optional<std::map<std::string, ZipEntry>> ReadZipEntries(const std::filesystem::path& path) {
    std::map<std::string, ZipEntry> out;
    bool ok = ForEachEntry(path, ZIP_FL_COMPRESSED, [&](const zip_stat_t& st, std::string data) {
        ZipEntry e;
        e.name = st.name;
        e.crc = st.crc;
        e.size = st.size;
        e.method = static_cast<uint16_t>(st.comp_method);
        e.compressed = std::move(data);
        out[e.name] = std::move(e);
    });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::map<std::string, std::string>> ReadZipContents(const std::filesystem::path& path) {
    std::map<std::string, std::string> out;
    bool ok = ForEachEntry(path, 0, [&](const zip_stat_t& st, std::string data) { out[st.name] = std::move(data); });
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace cove::pack

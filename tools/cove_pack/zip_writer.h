#pragma once
// Zip archives written the same way every time: entries in the order given,
// every entry dated 1980-01-01 00:00, no extra fields, no comments. The same
// entries therefore give the same bytes. An entry keeps its compressed form,
// so an archive rebuilt after one change re-uses the others as they were.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cove::pack {

struct ZipEntry {
    std::string name;
    uint32_t crc = 0;
    uint64_t size = 0;       // uncompressed
    uint16_t method = 0;     // 0 stored, 8 deflated
    std::string compressed;  // the entry's data as stored in the archive
};

// An entry inside an archive's bytes (ParseZipEntryViews), or one made anew.
struct ZipEntryView {
    std::string_view name;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint16_t method = 0;
    std::string_view compressed;
};

// Deflates `data` (stored instead when deflating does not make it smaller).
ZipEntry MakeZipEntry(std::string name, std::string_view data);
// The archive bytes; none when an entry or the archive is too large for the
// classic format (4 GiB, 65535 entries).
std::optional<std::string> WriteZip(const std::vector<ZipEntry>& entries);
std::optional<std::string> WriteZip(const std::vector<ZipEntryView>& entries);
ZipEntryView ViewOf(const ZipEntry& entry);
// The entries of an archive with their stored data, by name; none when the
// file is missing or not a zip archive.
std::optional<std::map<std::string, ZipEntry>> ReadZipEntries(const std::filesystem::path& path);
// The same over the archive's bytes.
std::optional<std::map<std::string, ZipEntry>> ParseZipEntries(std::string_view bytes);
// The entries in the archive's order, pointing into `bytes` (no copies).
std::optional<std::vector<ZipEntryView>> ParseZipEntryViews(std::string_view bytes);
// What an archive holds, read from its central directory alone: each
// entry (without its data) and where its local header and data lie.
struct ZipDirectory {
    std::string bytes;  // the central directory, which the names point into
    std::vector<ZipEntryView> entries;
    std::vector<uint64_t> offsets;          // of each entry's local header
    std::vector<uint64_t> compressedSizes;  // of each entry's data
};
std::optional<ZipDirectory> ReadZipDirectory(int fd);

// One member of an archive being written: its entry, and where an archive
// this writer made earlier holds the same entry (local header and data),
// which is then copied by the kernel instead of passing through memory.
struct ZipMember {
    ZipEntryView entry;  // `compressed` unused when `oldOffset` is set
    std::optional<uint64_t> oldOffset;
    uint64_t oldCompressedSize = 0;
};
// Writes the archive of `members` to `out` (a new, empty file); `old` is
// the earlier archive the offsets point into. The bytes are those WriteZip
// gives for the same entries. False when the archive would be too large or
// a write fails.
bool WriteZipSpliced(int out, const std::vector<ZipMember>& members, int old);

// The uncompressed bytes of every entry, by name.
std::optional<std::map<std::string, std::string>> ReadZipContents(const std::filesystem::path& path);

}  // namespace cove::pack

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

// Deflates `data` (stored instead when deflating does not make it smaller).
ZipEntry MakeZipEntry(std::string name, std::string_view data);
// The archive bytes; none when an entry or the archive is too large for the
// classic format (4 GiB, 65535 entries).
std::optional<std::string> WriteZip(const std::vector<ZipEntry>& entries);
// The entries of an archive with their stored data, by name; none when the
// file is missing or not a zip archive.
std::optional<std::map<std::string, ZipEntry>> ReadZipEntries(const std::filesystem::path& path);
// The same over the archive's bytes.
std::optional<std::map<std::string, ZipEntry>> ParseZipEntries(std::string_view bytes);
// The uncompressed bytes of every entry, by name.
std::optional<std::map<std::string, std::string>> ReadZipContents(const std::filesystem::path& path);

}  // namespace cove::pack

#pragma once
// `cove-pack inspect` and `cove-pack verify`: what the runtime will see in a
// built file, and whether a build's lists match its files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/cove_pack/pack_secrets.h"

namespace cove::pack {

// The kinds `inspect` tells apart, by file name first, then by content.
enum class ContentKind {
    Record,
    VersionFile,
    ResourceList,
    RunSettings,
    Script,
    Table,
    Archive,
    Bundle,
    Unknown
};

struct Inspection {
    ContentKind kind = ContentKind::Unknown;
    std::string kindName;
    std::string text;  // what the file holds, key texts masked
};

// Decrypts and describes one file. A record shows its key texts and the
// endpoints' secrets masked.
// `platformName` names the manifest bundle that a bundle's dependencies come from.
std::optional<Inspection> InspectFile(const std::filesystem::path& path, const PackSecrets& secrets,
                                      std::string& error, const std::string& platformName = "Android");

struct VerifyReport {
    std::vector<std::string> problems;  // each names the list and the file
    std::vector<std::string> notes;     // what was checked
    size_t filesChecked = 0;
    bool ok() const { return problems.empty(); }
};

// Checks a build's output folder (or a single hot-data folder holding a
// vcom.bytes): every listed file exists with its listed digest and every
// listed path stays inside its folder. The lists are encrypted; without
// secrets only the plain listings (servers/config_files.json) are checked.
VerifyReport VerifyOutput(const std::filesystem::path& dir, const std::optional<PackSecrets>& secrets);

}  // namespace cove::pack

#pragma once
// Helpers of FileUtility::UnZip that tests and tools may use on their own.
#include <optional>
#include <string>
#include <string_view>

namespace cove::unzip {

// The entry name as a path below the target folder: "." and empty segments
// dropped, ".." applied. None when the name is absolute or climbs out of the
// folder, so that no entry can write outside it.
std::optional<std::string> ContainedEntryPath(std::string_view name);

// Whether the entry names a directory (a name ending in a separator).
bool IsDirectoryName(std::string_view name);

}  // namespace cove::unzip

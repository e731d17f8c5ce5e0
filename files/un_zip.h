#pragma once
// Helpers of FileUtility::UnZip that tests and tools may use on their own.
#include <optional>
#include <string>
#include <string_view>

#include <cstddef>
#include <cstdint>

namespace cove::unzip {

// The bytes one frame of UnZip copies at most, so that no frame stalls.
inline constexpr size_t kBytesPerFrame = 256 * 1024;
// The default output budget: this many archive sizes, and never less than
// the floor, so that a small archive of very compressible files (a test's
// zeros, a table of repeats) still unpacks while a bomb stays bounded.
inline constexpr int64_t kDefaultBudgetRatio = 10;
inline constexpr int64_t kDefaultBudgetFloor = int64_t{256} << 20;

// The entry name as a path below the target folder: "." and empty segments
// dropped, ".." applied. None when the name is absolute or climbs out of the
// folder, so that no entry can write outside it.
std::optional<std::string> ContainedEntryPath(std::string_view name);

// Whether the entry names a directory (a name ending in a separator).
bool IsDirectoryName(std::string_view name);

}  // namespace cove::unzip

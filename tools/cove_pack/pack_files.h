#pragma once
// File helpers of the packer. Writes go to a temporary beside the target and
// are renamed over it, so an interrupted build never leaves half a file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cove::pack {

// The whole file (FileUtility::ReadWholeFile): none for a missing path or anything but a file.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);
// Writes `bytes` (creating folders); false with `error` set on failure.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes, std::string& error);
// Writes only when the file is missing or holds other bytes. `written` tells
// which happened.
bool WriteFileIfChanged(const std::filesystem::path& path, std::string_view bytes, bool& written,
                        std::string& error);
// A file only its owner may read and write (mode 0600 from its creation on).
bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// `path` below `root`, with "/" separators.
std::string RelativeGeneric(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace cove::pack

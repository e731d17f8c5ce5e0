#pragma once
// File helpers of the packer. Writes go to a temporary beside the target and
// are renamed over it, so an interrupted build never leaves half a file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

namespace cove::pack {

struct FileStat;

// The whole file (FileUtility::ReadWholeFile): none for a missing path or anything but a file.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);
// Writes `bytes` (creating folders); false with `error` set on failure.
// `stat`, when given, gets the written file's stat.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                    FileStat* stat = nullptr);
// Writes only when the file is missing or holds other bytes. `written` tells
// which happened.
bool WriteFileIfChanged(const std::filesystem::path& path, std::string_view bytes, bool& written,
                        std::string& error, FileStat* stat = nullptr);
// Writes the file through `fill`, which writes its bytes to the descriptor
// of a new file; renamed into place only when `fill` succeeds.
bool WriteFileWith(const std::filesystem::path& path, const std::function<bool(int fd)>& fill,
                   std::string& error, FileStat* stat = nullptr);
// A file only its owner may read and write (mode 0600 from its creation on).
bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                      FileStat* stat = nullptr);

// `path` below `root`, with "/" separators.
std::string RelativeGeneric(const std::filesystem::path& path, const std::filesystem::path& root);

// ---- what a build may read and write ----------------------------------------

// One error per link at or below `dir` (never followed), naming it: a project,
// a base package and an output folder hold files and folders only. `dir`
// itself may be a link (the caller named it).
std::vector<std::string> LinkErrors(const std::filesystem::path& dir);
// The error line for the link `rel` below `dir`.
std::string LinkErrorLine(const std::filesystem::path& dir, const std::string& rel);
// Whether `rel` is a relative path of plain names ("a/b.txt": no root, no
// empty, "." or ".." names).
bool IsPlainRelative(std::string_view rel);
// Whether writing `root`/`rel` provably lands inside `root`: `rel` is plain
// and the target's folder, resolved as far as it exists, lies at or below the
// resolved `root`.
bool LandsInside(const std::filesystem::path& root, std::string_view rel);
// Groups of paths that differ only in ASCII case, as one error each:
// "names differ only in case: scripts/A.lua and scripts/a.lua". `rels` are
// below `prefix`.
std::vector<std::string> CaseCollisions(const std::vector<std::string>& rels, const std::string& prefix);

// Whether arrays and objects nest deeper than `limit` (walked without recursion).
bool JsonNestsDeeperThan(const rapidjson::Value& top, size_t limit);
// Parses outside JSON without recursion and refuses data nested deeper than
// the scene loader's limit; false with `error` naming `fileName`.
bool ParseJson(rapidjson::Document& doc, std::string_view text, const std::string& fileName,
               std::string& error);

}  // namespace cove::pack

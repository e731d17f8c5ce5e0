#pragma once
// The file operations every component uses instead of raw file calls.
//
// The "Safe" operations never throw: a failure comes back as false or none and
// prints one error line to the console. Missing inputs that the callers expect
// (an empty path, a file that is not there) are quiet results, not errors.
//
// Writes and copies replace their target atomically: the new bytes go to a
// temporary file in the target's folder, are flushed to disk, and are renamed
// over the target, so an interrupted write (a crash, a full disk) leaves the
// old file whole.
//
// Paths are UTF-8 text. No operation resolves "..", links or case. Every
// operation may be called from any thread; none keeps state of its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/task.h"

namespace cove {

class FileUtility {
public:
    using FileList = std::vector<std::string>;
    // File name (with extension) -> full path with "/" separators.
    using FilePathMap = std::unordered_map<std::string, std::string>;
    // UnZip progress: (state, progress, entry name). State 0 after each file
    // with its name, 1 once at the end (progress 100, no name), -1 on failure
    // (progress 100, no name).
    using UnZipCallback =
        std::function<void(int state, int64_t progress, const std::optional<std::string>& name)>;

    // --- Paths ---

    // Every "/" becomes a backslash.
    static std::string FormatToSysFilePath(std::string_view path);
    // The file name without its extension (after the last separator, before
    // the last "."). None when the name part holds no ".".
    static std::optional<std::string> GetFileName(std::string_view path);
    // The extension with its ".", lower-cased; empty when there is none.
    static std::string GetFileExtension(std::string_view path);

    // --- Listings (all subdirectories; results sorted by path) ---

    // None for an empty path or a missing directory. `extensions` (none for
    // all files) keeps files whose extension is listed, or with `exclude`,
    // whose extension is not listed.
    static std::optional<FileList> GetSpecifyFilesInFolder(std::string_view path,
                                                           const std::vector<std::string>* extensions,
                                                           bool exclude);
    // Files whose name matches the wildcard `pattern` ("*" any run, "?" one
    // character). None for an empty path or an unreadable directory.
    static std::optional<FileList> GetSpecifyFilesInFolder(std::string_view path, std::string_view pattern);
    static std::optional<FileList> GetAllFilesInFolder(std::string_view path);
    // Every directory under `path`; none when it cannot be listed.
    static std::optional<FileList> GetAllDirsInFolder(std::string_view path);
    // Adds name -> full path for each file matching `exName`; a name already
    // in `dict` is skipped with a warning line. False when the walk failed.
    static bool GetFilePathMap(std::string_view path, FilePathMap& dict, std::string_view exName);
    // Whether `name` matches the wildcard `pattern` (case-sensitive).
    static bool MatchWildcard(std::string_view name, std::string_view pattern);

    // --- Directory creation (false, with an error line, when it fails) ---

    static bool CheckFileAndCreateDirWhenNeeded(std::string_view filePath);
    static bool CheckDirAndCreateWhenNeeded(std::string_view folderPath);

    // --- Safe operations ---

    static bool SafeWriteAllBytes(std::string_view outFile, std::string_view outBytes);
    // Each line followed by "\n".
    static bool SafeWriteAllLines(std::string_view outFile, const std::vector<std::string>& outLines);
    // UTF-8 without a byte-order mark.
    static bool SafeWriteAllText(std::string_view outFile, std::string_view text);
    static std::optional<std::string> SafeReadAllBytes(std::string_view inFile);
    // The whole file as it is, quietly: none for a missing path, anything but
    // a regular file (a folder, a pipe) or a read failure. Changes nothing (the Safe reads make a file writable
    // for its owner first) and logs nothing.
    static std::optional<std::string> ReadWholeFile(std::string_view path);
    // Text with encoding detection, split at CR LF, LF or CR.
    static std::optional<std::vector<std::string>> SafeReadAllLines(std::string_view inFile);
    // Text with encoding detection (byte-order marks honoured and dropped).
    static std::optional<std::string> SafeReadAllText(std::string_view inFile);
    static bool SafeDeleteFile(std::string_view filePath);
    static bool SafeDeleteDir(std::string_view folderPath);
    // Empties the directory, creating it when missing.
    static bool SafeClearDir(std::string_view folderPath);
    static bool SafeRenameFile(std::string_view sourceFileName, std::string_view destFileName);
    static bool SafeCopyFile(std::string_view fromFile, std::string_view toFile);

    // Deletes the directory and everything in it, giving the owner write
    // permission where needed. Links are removed, never followed. Prints
    // nothing: the error is the caller's to report.
    static bool DeleteDirectory(std::string_view dirPath, std::error_code& ec);
    // Removes the temporaries that interrupted replacing writes of processes
    // no longer running left in `folderPath` (not below it); those of live
    // processes may be in flight and stay. Returns how many went.
    static size_t SweepStaleTemporaries(std::string_view folderPath);

    // --- Folder copies ---

    // Copies the tree `from` into `to`. A failure in a subfolder is reported
    // there and does not stop the rest, but the result is false and `from` is
    // then kept even with `isDelPathFrom`.
    static bool CopyFolder(std::string_view from, std::string_view to, bool isDelPathFrom,
                           bool isClearPathTo);
    // Copies the tree `sourcePath` into `destPath`; the source stays in place.
    static bool MoveFolder(std::string_view sourcePath, std::string_view destPath, bool isDelDestPath);

    // --- Archive unpacking ---

    // Unpacks the zip archive `d` into the directory `path`, one file per
    // frame (a large file over several, a slice of unzip::kBytesPerFrame
    // each). Fails the task, writing nothing more: an entry that would land
    // outside `path` (by its name, or through a link already planted on the
    // way: no folder below `path` is entered through a link), an entry that
    // holds more than its declared size, and an archive whose declared sizes
    // exceed the output budget or the free space (checked before anything is
    // written).
    static Task UnZip(std::string d, std::string path, UnZipCallback fun);
    // The most bytes one UnZip may write; 0 (the default) means
    // unzip::kDefaultBudgetRatio times the archive's size, at least
    // unzip::kDefaultBudgetFloor.
    static void SetUnZipOutputBudget(int64_t bytes);
    static int64_t UnZipOutputBudget(int64_t archiveSize);

    // --- Test seam ---

    // Called after a replacing write has flushed its temporary file and
    // before the rename over `target`. Returning false stops the write there
    // as if the process had been interrupted: the temporary file is removed,
    // the target is left as it was and the write fails. Empty to clear.
    using ReplaceHook = std::function<bool(const std::string& tempPath, const std::string& target)>;
    static void SetReplaceHookForTesting(ReplaceHook hook);
    // Called before a folder deletion removes each file or folder; a
    // returned error fails the removal with it, as the file system would
    // (which holds for every user, root too). Empty to clear.
    using RemoveHook = std::function<std::error_code(const std::string& path)>;
    static void SetRemoveHookForTesting(RemoveHook hook);
};

}  // namespace cove

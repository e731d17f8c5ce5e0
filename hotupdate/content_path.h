#pragma once
// Relative paths that come from outside (the resource lists of the content
// server, the user centre's config lists) and name files in the hot-data
// directory. A path that could reach outside that directory is refused
// before anything is fetched, written or deleted under it.
#include <string>
#include <string_view>

namespace cove {

// A non-empty relative path of "/"-separated names: not absolute, no drive
// prefix, no backslash, no NUL, no "." or ".." segment, no empty segment.
bool IsSafeContentPath(std::string_view path);

// Whether `root` + "/" + `path` still lies inside `root` once links already
// on disk are followed (a link planted inside the directory cannot lead a
// write out of it). `path` must already be a safe content path.
bool StaysInsideDirectory(const std::string& root, std::string_view path);

}  // namespace cove

/*
 * Makes a project folder by copying the template tree file by file, with the project's name and
 * package id put into its text files. CreateProject checks the target and finds the template
 * before it writes, then stops at the first file it cannot read or write, with the reason in
 * `error`. Files already copied stay in place.
 */
#include "tools/cove/project_new.h"

#include <cctype>
#include <system_error>

#include "files/file_utility.h"
#include "tools/cove_cli/tool_cli.h"

namespace cove::tools {

namespace fs = std::filesystem;

// An id part may not be empty or start with a digit, so "2048" becomes "com.example.game2048" and
// a name without letters or digits "com.example.game".
std::string PackageIdFor(const std::string& folderName) {
    std::string id;
    for (unsigned char c : folderName)
        if (std::isalnum(c)) id += static_cast<char>(std::tolower(c));
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id.front()))) id = "game" + id;
    return "com.example." + id;
}

namespace {

// Other files are copied byte for byte, so a placeholder's bytes inside an image are not touched.
bool IsTextFile(const fs::path& path) {
    std::string ext = path.extension().string();
    return ext == ".json" || ext == ".md" || ext == ".lua";
}

std::string Substituted(std::string text, const std::string& key, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contains the key is not
    // replaced again without end.
    for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size())
        text.replace(at, key.size(), value);
    return text;
}

}  // namespace

bool CreateProject(const fs::path& dir, std::string& error) {
    std::error_code ec;
    if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
        error = dir.string() + " already exists and is not an empty folder";
        return false;
    }
    std::optional<fs::path> templateDir = FindTemplate();
    if (!templateDir) {
        error = "no project template beside the program (share/cove/template)";
        return false;
    }
    std::string name = fs::absolute(dir).lexically_normal().filename().string();
    // A path with a trailing slash, such as "games/demo/", has an empty last part; its parent then
    // gives "demo".
    if (name.empty()) name = fs::absolute(dir).lexically_normal().parent_path().filename().string();
    std::string package = PackageIdFor(name);
    for (auto it = fs::recursive_directory_iterator(*templateDir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        fs::path relative = it->path().lexically_relative(*templateDir);
        fs::path target = dir / relative;
        fs::create_directories(target.parent_path(), ec);
        std::optional<std::string> bytes = FileUtility::SafeReadAllBytes(it->path().string());
        if (!bytes) {
            error = "cannot read " + it->path().string();
            return false;
        }
        std::string text = *bytes;
        if (IsTextFile(relative)) text = Substituted(Substituted(std::move(text), "{{name}}", name), "{{package}}", package);
        if (!FileUtility::SafeWriteAllBytes(target.string(), text)) {
            error = "cannot write " + target.string();
            return false;
        }
    }
    if (ec) {
        error = "cannot read the template " + templateDir->string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace cove::tools

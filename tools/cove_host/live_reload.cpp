#include "tools/cove_host/live_reload.h"

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <system_error>

#include "assets/asset_bundle_config.h"
#include "base/console.h"
#include "files/file_utility.h"
#include "hotupdate/content_path.h"
#include "script/lua_manager.h"

namespace cove {

COVE_REGISTER_COMPONENT(LiveReload) {}

namespace {

constexpr std::string_view kScriptPrefix = "LuaScripts/";
constexpr std::string_view kScriptSuffix = ".lua.bytes";
constexpr std::string_view kTablePrefix = "Config/";
constexpr std::string_view kTableSuffix = ".bytes";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool Fail(const std::string& what) {
    Console::Error("cove-host: reload failed: " + what);
    return false;
}

// Copies the built file over the device's copy, through a temporary file.
bool Install(const std::string& contentPath, const std::string& builtFile) {
    namespace fs = std::filesystem;
    std::string root = AssetBundleConfig::GetPersistentDataPath();
    if (!StaysInsideDirectory(root, contentPath)) return Fail(contentPath + " leaves the hot-data folder");
    fs::path target = fs::path(root) / contentPath;
    fs::path temporary = target;
    temporary += ".reload";
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!fs::copy_file(builtFile, temporary, fs::copy_options::overwrite_existing, ec) ||
        (fs::rename(temporary, target, ec), ec))
        return Fail("cannot copy " + builtFile + " to " + target.string() + ": " + ec.message());
    return true;
}

bool ReloadScript(const std::string& contentPath) {
    std::string module(contentPath.substr(kScriptPrefix.size(),
                                          contentPath.size() - kScriptPrefix.size() - kScriptSuffix.size()));
    for (char& c : module)
        if (c == '/') c = '.';
    LuaManager* manager = LuaManager::Peek();
    if (!manager || !manager->LuaEnv()) return Fail("script " + module + ": the Lua program is not running");
    // A module that fails to load again keeps its earlier copy.
    std::string quoted = "'" + EscapeLuaString(module) + "'";
    manager->CallLuaDoString("_COVE_RELOAD_KEPT = package.loaded[" + quoted + "]");
    lua::CallResult r = manager->ReloadCallLuaScript(module);
    if (!r.ok) manager->CallLuaDoString("package.loaded[" + quoted + "] = _COVE_RELOAD_KEPT");
    manager->CallLuaDoString("_COVE_RELOAD_KEPT = nil");
    if (!r.ok) return Fail("script " + module + ": " + r.message);
    if (auto r = manager->InitLuaScript(); !r.ok) return Fail("script " + module + ": " + r.message);
    Console::Log("cove-host: reloaded script " + module);
    return true;
}

bool RereadTable(const std::string& contentPath) {
    std::string name = std::filesystem::path(contentPath).filename().string();
    name.resize(name.size() - kTableSuffix.size());
    LuaManager* manager = LuaManager::Peek();
    if (!manager || !manager->LuaEnv()) return Fail("table " + name + ": the Lua program is not running");
    std::string call = "if type(OnTableReload) == 'function' then OnTableReload('" + EscapeLuaString(name) + "') end";
    if (auto r = manager->CallLuaDoString(call); !r.ok) return Fail("table " + name + ": " + r.message);
    Console::Log("cove-host: reread table " + name);
    return true;
}

}  // namespace

bool LiveReload::Apply(const std::string& line) {
    std::istringstream words(line);
    std::string verb, contentPath, builtFile;
    words >> verb >> contentPath;
    std::getline(words >> std::ws, builtFile);
    if (verb != "update" || contentPath.empty() || builtFile.empty())
        return Fail("not a reload command: \"" + line + "\"");
    if (!IsSafeContentPath(contentPath)) return Fail("not a content path: " + contentPath);
    bool script = StartsWith(contentPath, kScriptPrefix) && EndsWith(contentPath, kScriptSuffix);
    bool table = StartsWith(contentPath, kTablePrefix) && EndsWith(contentPath, kTableSuffix);
    if (!script && !table) return Fail("neither a script nor a table: " + contentPath);
    if (!Install(contentPath, builtFile)) return false;
    return script ? ReloadScript(contentPath) : RereadTable(contentPath);
}

void LiveReload::Update() {
    while (!closed_) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) <= 0 || !(input.revents & (POLLIN | POLLHUP))) return;
        char buffer[4096];
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            closed_ = true;
            return;
        }
        partial_.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            std::string line = partial_.substr(0, end);
            partial_.erase(0, end + 1);
            if (!line.empty()) Apply(line);
        }
    }
}

}  // namespace cove

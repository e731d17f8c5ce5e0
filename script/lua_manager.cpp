#include "script/lua_manager.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

#include "assets/asset_bundle_config.h"
#include "assets/asset_manager.h"
#include "base/console.h"
#include "base/format.h"
#include "core/storage_manager.h"
#include "core/xxtea.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "files/file_utility.h"
#include "files/package_files.h"
#include "bridge/native_libs.h"
#include "script/lua_script.h"

namespace cove {

COVE_REGISTER_COMPONENT(LuaManager) {}

namespace {

std::string DotsToSlashes(std::string name) {
    for (char& c : name)
        if (c == '.') c = '/';
    return name;
}

// Decrypts a found script file; failures become the require's error.
std::optional<std::string> DecryptScript(const std::string& bytes, const std::string& name, std::string* error) {
    if (!XXTEA::IsHasHeader(bytes)) return bytes;  // plain source, whatever the key state
    std::string reason;
    std::optional<std::string> plain = XXTEA::Decrypt(bytes, &reason);
    if (!plain && error) *error = "cannot decrypt script '" + name + "': " + reason;
    return plain;
}

// Scripts built into the app's resources, as text resources under "LuaScripts/".
std::optional<std::string> BuiltinLoader(std::string& name, std::string& error) {
    Engine* engine = Engine::Current();
    Resources* resources = engine ? engine->BuiltinResources() : nullptr;
    if (!resources) return std::nullopt;
    std::string path = std::string(package::kScriptFolder) + "/" + DotsToSlashes(name);
    auto resolved = resources->Resolve(path, {package::kScriptExtension, ".lua", ".lua.txt"});
    if (!resolved) return std::nullopt;
    auto bytes = FileUtility::SafeReadAllBytes(resolved->string());
    if (!bytes) return std::nullopt;
    return DecryptScript(*bytes, name, &error);
}

// Scripts in the app's streaming directory, laid out as in the hot-data folder.
std::optional<std::string> StreamingLoader(std::string& name, std::string& error) {
    std::string path = AssetBundleConfig::GetStreamingAssetsPath() + "/" + package::ScriptEntry(DotsToSlashes(name));
    auto bytes = FileUtility::SafeReadAllBytes(path);
    if (!bytes) return std::nullopt;
    return DecryptScript(*bytes, name, &error);
}

bool PersistentScripts() {
    AssetManager* assets = AssetManager::Instance();
    return assets ? assets->IsPersistentScript() : true;
}

}  // namespace

std::string EscapeLuaString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            // Two hex digits: a decimal "\0" would swallow digits after it.
            case '\0': out += "\\x00"; break;
            default: out += c;
        }
    }
    return out;
}

LuaManager::~LuaManager() = default;

void LuaManager::CreateEnvironment() {
    luaenv = std::make_unique<lua::Env>();
    IsGameStart = false;
    luaenv->AddLoader(
        [](std::string& name, std::string& error) {
            std::string reason;
            auto bytes = CustomLoader(name, &reason);
            error = reason;
            return bytes;
        },
        "LuaManager.CustomLoader");
    luaenv->AddLoader(&BuiltinLoader, "the built-in scripts");
    luaenv->AddLoader(&StreamingLoader, "the streaming scripts");
    lua::RegisterNativeLibraries(*luaenv);
    // Save data asks the script host to run the game server's restart
    // command; it arrives on the main thread, with the upload's reply.
    StorageManager::Instance().SetScriptRunner([](const std::string& chunk) {
        if (LuaManager* manager = LuaManager::Peek()) manager->CallLuaDoString(chunk);
    });
}

Task LuaManager::Initialize() {
    if (starting_ > 0) {
        // The start's own scripts run in the environment this would replace.
        Defer(Deferred::Initialize);
        co_return;
    }
    // A script may call this from inside the environment it replaces.
    Dispose();
    CreateEnvironment();
    co_await NextFrame{};
}

void LuaManager::Init() {
    if (!luaenv) CreateEnvironment();
}

std::optional<std::string> LuaManager::CustomLoader(std::string& filePath, std::string* error) {
    filePath = DotsToSlashes(std::move(filePath));
    if (PersistentScripts()) {
        std::string path = AssetBundleConfig::GetPersistentDataPath() + "/" + package::ScriptEntry(filePath);
        Console::Log("CustomLoader filePath:" + path);
        if (auto bytes = FileUtility::SafeReadAllBytes(path)) return DecryptScript(*bytes, filePath, error);
        Console::Error("lua not exist \xEF\xBC\x9A" + filePath);
    }
    Console::Warning("###### load \xEF\xBC\x9A" + filePath);
    return std::nullopt;
}

lua::CallResult LuaManager::CallLuaScript(const std::string& lua) {
    loading_.push_back(lua);
    lua::CallResult r = CallLuaDoString("require ('" + EscapeLuaString(lua) + "')");
    loading_.pop_back();
    return r;
}

lua::CallResult LuaManager::CallLuaDoString(const std::string& lua) {
    if (!luaenv) return {};
    return luaenv->DoString(lua, CHUNK_NAME);
}

namespace {
LuaManager::StartFailureObserver& StartFailureObserverSlot() {
    static LuaManager::StartFailureObserver observer;
    return observer;
}

lua::CallResult ToldOfFailure(const std::string& step, lua::CallResult result) {
    if (!result.ok && StartFailureObserverSlot()) StartFailureObserverSlot()(step, result);
    return result;
}
}  // namespace

void LuaManager::SetStartFailureObserver(StartFailureObserver observer) {
    StartFailureObserverSlot() = std::move(observer);
}

lua::CallResult LuaManager::StartLua() {
    if (!luaenv) return {};
    if (starting_ > 0) {
        Defer(Deferred::Start);
        return {};
    }
    ++starting_;
    lua::CallResult r = StartMain();
    --starting_;
    return r;
}

lua::CallResult LuaManager::StartMain() {
    if (auto r = CallLuaScript("Main"); !r.ok) return ToldOfFailure("require('Main')", std::move(r));
    if (auto r = CallLuaDoString("Main()"); !r.ok) return ToldOfFailure("Main()", std::move(r));
    IsGameStart = true;
    return InitLuaScript();
}

lua::CallResult LuaManager::InitLuaScript() {
    if (!luaenv) return {};
    LuaScript* script = node()->GetComponent<LuaScript>();
    if (!script) script = node()->AddComponent<LuaScript>();
    luaScript = script;
    return script->OnInit(luaenv.get());
}

lua::CallResult LuaManager::ReloadCallLuaScript(const std::string& scriptName) {
    if (!luaenv) return {};
    if (IsStillLoading(scriptName)) {
        // Running it again now would start the same load inside itself.
        if (std::find(pendingReloads_.begin(), pendingReloads_.end(), scriptName) == pendingReloads_.end())
            pendingReloads_.push_back(scriptName);
        return {};
    }
    if (auto r = CallLuaDoString("package.loaded['" + EscapeLuaString(scriptName) + "'] = nil"); !r.ok) return r;
    return CallLuaScript(scriptName);
}

lua::CallResult LuaManager::RestartLua() {
    if (starting_ > 0) {
        Defer(Deferred::Restart);
        return {};
    }
    Dispose();
    CreateEnvironment();
    if (auto r = StartLua(); !r.ok) return r;
    return InitLuaScript();
}

void LuaManager::Dispose() {
    // What the environment's scripts asked for goes with it.
    deferred_ = Deferred::None;
    pendingReloads_.clear();
    if (!luaenv) return;
    luaenv->Close();
    retired_.push_back(std::move(luaenv));
}

void LuaManager::Defer(Deferred what) {
    // Several asks during one start are one: the latest decides.
    deferred_ = what;
}

bool LuaManager::IsStillLoading(const std::string& name) const {
    if (std::find(loading_.begin(), loading_.end(), name) != loading_.end()) return true;
    // A module required by a script: its main chunk is on the stack until it returns.
    const std::string sources[] = {"@" + name, "@" + DotsToSlashes(name)};
    lua_State* L = luaenv->L();
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "S", &ar) || std::strcmp(ar.what, "main") != 0 || !ar.source) continue;
        if (ar.source == sources[0] || ar.source == sources[1]) return true;
    }
    return false;
}

void LuaManager::RunDeferred() {
    // Taken first: what the carried-out work asks for waits for the next frame.
    const Deferred what = std::exchange(deferred_, Deferred::None);
    std::vector<std::string> reloads = std::exchange(pendingReloads_, {});
    lua::CallResult r;
    switch (what) {
        case Deferred::None:
            break;
        case Deferred::Start:
            r = StartLua();
            break;
        case Deferred::Restart:
            r = RestartLua();
            break;
        case Deferred::Initialize:
            Dispose();
            CreateEnvironment();
            break;
    }
    if (!r.ok) Console::Error("LuaManager: the deferred start failed: " + r.message);
    // A new environment loads every module afresh.
    if (what == Deferred::Restart || what == Deferred::Initialize) return;
    for (const std::string& name : reloads) {
        if (auto reloaded = ReloadCallLuaScript(name); !reloaded.ok)
            Console::Error("LuaManager: the deferred reload of " + name + " failed: " + reloaded.message);
    }
}

void LuaManager::LateUpdate() {
    if (deferred_ != Deferred::None || !pendingReloads_.empty()) RunDeferred();
}

void LuaManager::Update() {
    retired_.clear();
    if (!luaenv) return;
    Engine* engine = node()->engine();
    if (engine && engine->Time().frameCount % FULL_GC_INTERVAL == 0) luaenv->FullGc();
}

void LuaManager::OnDestroy() {
    // The retired environments go with this object at the end of the frame:
    // the destroy may come from a script running in one of them.
    Dispose();
}

}  // namespace cove

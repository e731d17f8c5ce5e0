#include "script/lua_manager.h"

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
    return CallLuaDoString("require ('" + EscapeLuaString(lua) + "')");
}

lua::CallResult LuaManager::CallLuaDoString(const std::string& lua) {
    if (!luaenv) return {};
    return luaenv->DoString(lua, CHUNK_NAME);
}

lua::CallResult LuaManager::StartLua() {
    if (!luaenv) return {};
    if (auto r = CallLuaScript("Main"); !r.ok) return r;
    if (auto r = CallLuaDoString("Main()"); !r.ok) return r;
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
    if (auto r = CallLuaDoString("package.loaded['" + EscapeLuaString(scriptName) + "'] = nil"); !r.ok) return r;
    return CallLuaScript(scriptName);
}

lua::CallResult LuaManager::RestartLua() {
    Dispose();
    CreateEnvironment();
    if (auto r = StartLua(); !r.ok) return r;
    return InitLuaScript();
}

void LuaManager::Dispose() {
    if (!luaenv) return;
    luaenv->Close();
    retired_.push_back(std::move(luaenv));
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

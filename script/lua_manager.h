#pragma once
// The one Lua environment of the process, the script loader, and the start
// and restart of the script program.
//
// A component singleton on the shared managers node. The update pipeline
// creates the environment (Initialize) and starts the program (StartLua);
// other components run chunks through CallLuaDoString. Script errors come
// back as failed results (they never escape as exceptions); the bindings
// turn them into Lua errors for scripts that call these operations.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/task.h"
#include "engine/mono_singleton.h"
#include "engine/reflection.h"
#include "bridge/lua_env.h"
#include "script/lua_script.h"

namespace cove {

class LuaManager : public MonoSingleton<LuaManager> {
    COVE_COMPONENT(LuaManager)

public:
    static constexpr const char* CHUNK_NAME = "chunk";
    static constexpr int FULL_GC_INTERVAL = 1000;

    ~LuaManager() override;

    // Creates the environment step-wise: the environment, its loaders and
    // native libraries, then one frame's pause. An existing environment is
    // retired first, as RestartLua does.
    Task Initialize();
    // Scripts' second entry point: creates the environment at once when there
    // is none; does nothing while one exists.
    void Init() override;

    // require('Main'), Main(), then the forwarding component is bound. A
    // failure stops there (IsGameStart stays false).
    //
    // While a start runs, a start, restart or Initialize asked for by its
    // scripts is carried out once, at the end of the frame (LateUpdate),
    // never inside the running one; the latest such ask decides. A script
    // that restarts in every start thus restarts once per frame.
    lua::CallResult StartLua();
    // Told of every failed StartLua, with the step that failed ("require('Main')"
    // or "Main()"); hosts report it and end the run. Empty: nobody is told.
    using StartFailureObserver = std::function<void(const std::string& step, const lua::CallResult& result)>;
    static void SetStartFailureObserver(StartFailureObserver observer);
    lua::CallResult CallLuaScript(const std::string& lua);
    lua::CallResult CallLuaDoString(const std::string& lua);
    // Forgets the module and requires it again, so its file runs again. A
    // module that is still loading is reloaded at the end of the frame.
    lua::CallResult ReloadCallLuaScript(const std::string& scriptName);
    // Disposes the environment and starts everything anew.
    lua::CallResult RestartLua();
    void Dispose() override;

    // The module loader: dots in `filePath` become slashes (the caller sees
    // the changed name); the file's bytes, decrypted, or none. A file that
    // cannot be decrypted sets `error`.
    static std::optional<std::string> CustomLoader(std::string& filePath, std::string* error = nullptr);
    // Binds the forwarding component of this node to the environment.
    lua::CallResult InitLuaScript();

    // The environment (nullptr before creation and after Dispose).
    lua::Env* LuaEnv() const { return luaenv.get(); }
    LuaScript* GetLuaScript() const { return luaScript.Get(); }

    bool IsGameStart = false;

protected:
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    enum class Deferred { None, Start, Restart, Initialize };

    void CreateEnvironment();
    lua::CallResult StartMain();
    void Defer(Deferred what);
    bool IsStillLoading(const std::string& name) const;
    void RunDeferred();

    std::unique_ptr<lua::Env> luaenv;
    Ref<LuaScript> luaScript;
    // Closed environments, freed on the next frame (or with this object, at
    // the end of the frame that destroys it): one may still be running the
    // script that asked for the restart.
    std::vector<std::unique_ptr<lua::Env>> retired_;
    int starting_ = 0;  // starts running (their scripts may ask for more)
    Deferred deferred_ = Deferred::None;
    std::vector<std::string> pendingReloads_;
    std::vector<std::string> loading_;  // modules CallLuaScript is requiring
};

// Escapes `text` for a Lua string literal in double or single quotes.
std::string EscapeLuaString(std::string_view text);

}  // namespace cove

#pragma once
// Forwards the frame ticks, the application's pause and quit, and
// error-level console messages to the script globals "Update",
// "LateUpdate", "FixedUpdate", "OnApplicationPause", "OnApplicationQuit" and
// "LogCallback"; pumps the network events just before "Update".
//
// Every forwarding step runs inside an error guard that prints the step's
// prefix, the message and the stack trace as a console error; the frame goes
// on. Each operation, and the construction (as "New"), can be replaced by a
// script function through the hot patch (cove.HotPatch(LuaScript, ...)).
// The frame steps look their replacements up once and again only after a
// patch changed or an environment opened or closed; a step with neither a
// replacement nor a script function costs no call into the script.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "engine/component.h"
#include "engine/reflection.h"
#include "bridge/lua_bind.h"

namespace cove {

namespace lua {
class Env;
}

class LuaScript : public Component {
    COVE_COMPONENT(LuaScript)

public:
    LuaScript();
    ~LuaScript() override;

    lua::CallResult OnInit(lua::Env* luaEnv);
    // Binds the six globals; the component's one console feed subscription
    // (made on the first call) then reaches the new "LogCallback".
    lua::CallResult Restart(lua::Env* luaEnv);
    void OnDispose();
    // The console feed's entry: errors, assertions and exceptions reach
    // "LogCallback"; warnings and plain logs do not.
    void LogCallback(const std::string& condition, const std::string& stackTrace, int type);

    // How queued network events reach their handlers, once per frame before
    // "Update"; start-up installs NetworkEventMgr::Update (none by default).
    static void SetNetworkEventPump(std::function<void()> pump);
    // Errors the forwarded calls (Update & co.) have raised in this process,
    // so that hosts can report a run whose script failed.
    static int64_t RaisedErrorCount();

    lua::Function luaUpdate;
    lua::Function luaLateUpdate;
    lua::Function luaFixedUpdate;
    lua::Function luaApplicationQuit;
    lua::Function luaApplicationPause;
    lua::Function luaLogCallback;

    // Console feed subscriptions held (one once bound).
    size_t LogRegistrations() const { return consoleToken_ != 0 ? 1 : 0; }

    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnApplicationQuit() override;
    void OnApplicationPause(bool paused) override;

protected:
    void OnDestroy() override;

private:
    // Runs the script replacement of `op` (with this object first) and
    // returns true when one is installed.
    template <typename... A>
    bool RunPatch(const char* op, const char* errorPrefix, const A&... args);
    lua::Env* PatchEnv() const;
    // The frame steps' replacements, as found at `epoch`.
    enum TickOp { kUpdateOp, kLateUpdateOp, kFixedUpdateOp, kTickOps };
    struct TickPatches {
        uint64_t epoch = 0;  // none resolved
        uint8_t patched = 0;  // bit per TickOp with a replacement
        lua_State* L = nullptr;
        lua::Function fn[kTickOps];
    };
    template <typename... A>
    bool RunTickPatch(TickOp op, const char* errorPrefix, const A&... args);
    void ResolveTickPatches();
    bool StepDefined(TickOp op, const lua::Function& own);
    // Asks the frame loop for LateUpdate and FixedUpdate only while they
    // have something to run; Update always ticks (it notices new patches).
    void ChooseTicks();
    static void OnPatchEpoch();
    static void Guard(const char* prefix, const lua::CallResult& result);
    static void PumpNetworkEvents(const char* errorPrefix);

    std::weak_ptr<lua::EnvLife> env_;  // the bound environment, expiring with it
    TickPatches tickPatches_;
    int consoleToken_ = 0;
};

}  // namespace cove

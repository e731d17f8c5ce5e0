#include "script/lua_script.h"

#include <atomic>
#include <thread>
#include <unordered_set>

#include "engine/engine.h"
#include "engine/lua_engine.h"
#include "bridge/lua_env.h"
#include "script/lua_manager.h"

namespace cove {

COVE_REGISTER_COMPONENT(LuaScript) {}

namespace {

std::function<void()>& NetworkPump() {
    static std::function<void()> pump;
    return pump;
}

// The thread whose console messages reach scripts (the main thread).
std::thread::id& MainThread() {
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

// Every live LuaScript (main thread), told when the patches change.
std::unordered_set<LuaScript*>& LiveScripts() {
    static std::unordered_set<LuaScript*> scripts;
    return scripts;
}

}  // namespace

void LuaScript::SetNetworkEventPump(std::function<void()> pump) { NetworkPump() = std::move(pump); }

LuaScript::LuaScript() {
    MainThread();
    lua::AddPatchEpochListener(&LuaScript::OnPatchEpoch);
    LiveScripts().insert(this);
    RunPatch("New", "LuaScript.New err : ");
}

LuaScript::~LuaScript() {
    LiveScripts().erase(this);
    if (consoleToken_ != 0) Console::Unsubscribe(consoleToken_);
}

// Until each script has looked its replacements up again, every step ticks.
void LuaScript::OnPatchEpoch() {
    for (LuaScript* script : LiveScripts()) script->SetTicksWanted(kAllTicks);
}

void LuaScript::ChooseTicks() {
    uint8_t ticks = kUpdateTick;
    if ((tickPatches_.patched >> kLateUpdateOp) & 1 || luaLateUpdate.ValidOnMainThread()) ticks |= kLateUpdateTick;
    if ((tickPatches_.patched >> kFixedUpdateOp) & 1 || luaFixedUpdate.ValidOnMainThread()) ticks |= kFixedUpdateTick;
    SetTicksWanted(ticks);
}

lua::Env* LuaScript::PatchEnv() const {
    if (auto life = env_.lock(); life && life->L) return lua::Env::From(life->L);
    LuaManager* manager = LuaManager::Peek();
    return manager ? manager->LuaEnv() : nullptr;
}

template <typename... A>
bool LuaScript::RunPatch(const char* op, const char* errorPrefix, const A&... args) {
    lua::Env* env = PatchEnv();
    if (!env || env->Closed()) return false;
    lua_State* L = env->L();
    if (!lua::FindPatch(L, "LuaScript", op)) return false;
    lua::PushObject(L, this);
    (lua::Push(L, args), ...);
    Guard(errorPrefix, lua::ProtectedCall(L, 1 + static_cast<int>(sizeof...(A)), 0));
    return true;
}

void LuaScript::ResolveTickPatches() {
    static const char* const kOps[kTickOps] = {"Update", "LateUpdate", "FixedUpdate"};
    tickPatches_ = TickPatches{};
    tickPatches_.epoch = lua::PatchEpoch();
    lua::Env* env = PatchEnv();
    if (!env || env->Closed()) return;
    lua_State* L = env->L();
    tickPatches_.L = L;
    for (int op = 0; op < kTickOps; ++op) {
        if (!lua::FindPatch(L, "LuaScript", kOps[op])) continue;
        tickPatches_.fn[op] = lua::Function(L, -1);
        tickPatches_.patched |= static_cast<uint8_t>(1u << op);
        lua_pop(L, 1);
    }
    ChooseTicks();
}

// Whether the step has a replacement or a script function to run; the check
// reads only this object while no patch changed.
bool LuaScript::StepDefined(TickOp op, const lua::Function& own) {
    if (tickPatches_.epoch != lua::PatchEpoch()) ResolveTickPatches();
    return ((tickPatches_.patched >> op) & 1) != 0 || own.ValidOnMainThread();
}

// RunPatch for the frame steps (after StepDefined), with the replacement found at the current
// epoch (an epoch moves on when a patch changes or an environment opens or
// closes, so the state found then is still open).
template <typename... A>
bool LuaScript::RunTickPatch(TickOp op, const char* errorPrefix, const A&... args) {
    const lua::Function& fn = tickPatches_.fn[op];
    if (!tickPatches_.L || !fn.ValidOnMainThread()) return false;
    lua_State* L = tickPatches_.L;
    fn.Push(L);
    lua::PushObject(L, this);
    (lua::Push(L, args), ...);
    Guard(errorPrefix, lua::ProtectedCall(L, 1 + static_cast<int>(sizeof...(A)), 0));
    return true;
}

// Inside the step's guard: a failing pump is reported like a script error
// of the step, and the step still runs.
void LuaScript::PumpNetworkEvents(const char* errorPrefix) {
    if (!NetworkPump()) return;
    try {
        NetworkPump()();
    } catch (const std::exception& e) {
        Console::Error(errorPrefix + std::string(e.what()));
    } catch (...) {
        Console::Error(errorPrefix + std::string("unknown error in the network events"));
    }
}

namespace {
std::atomic<int64_t> raisedErrors{0};
}  // namespace

int64_t LuaScript::RaisedErrorCount() {
    return raisedErrors.load();
}

void LuaScript::Guard(const char* prefix, const lua::CallResult& result) {
    if (result.ok) return;
    raisedErrors.fetch_add(1);
    Console::Error(prefix + result.message + "\n" + result.traceback);
}

lua::CallResult LuaScript::OnInit(lua::Env* luaEnv) {
    if (RunPatch("OnInit", "LuaScript.OnInit err : ")) return {};
    return Restart(luaEnv);
}

lua::CallResult LuaScript::Restart(lua::Env* luaEnv) {
    if (RunPatch("Restart", "LuaScript.Restart err : ")) return {};
    lua::CallResult result;
    if (!luaEnv || luaEnv->Closed()) return result;
    env_ = luaEnv->Life();
    tickPatches_.epoch = 0;  // the replacements are looked up in the bound environment
    SetTicksWanted(kAllTicks);
    struct Binding {
        lua::Function* field;
        const char* global;
    };
    const Binding bindings[] = {{&luaUpdate, "Update"},
                                {&luaLateUpdate, "LateUpdate"},
                                {&luaFixedUpdate, "FixedUpdate"},
                                {&luaApplicationQuit, "OnApplicationQuit"},
                                {&luaApplicationPause, "OnApplicationPause"},
                                {&luaLogCallback, "LogCallback"}};
    for (const Binding& b : bindings) {
        std::string error;
        std::optional<lua::Function> fn = luaEnv->GlobalFunction(b.global, error);
        if (!fn) {
            result.ran = true;
            result.ok = false;
            result.message = error;
            return result;
        }
        *b.field = std::move(*fn);
    }
    if (consoleToken_ != 0) return result;
    Ref<LuaScript> self(this);
    consoleToken_ =
        Console::Subscribe([self](const std::string& condition, const std::string& stack, ConsoleMessageType type) {
            if (std::this_thread::get_id() != MainThread()) return;
            if (LuaScript* script = self.Get()) script->LogCallback(condition, stack, static_cast<int>(type));
        });
    return result;
}

void LuaScript::OnDispose() {
    if (RunPatch("OnDispose", "LuaScript.OnDispose err : ")) return;
    for (lua::Function* f : {&luaUpdate, &luaLateUpdate, &luaFixedUpdate, &luaApplicationQuit, &luaApplicationPause,
                             &luaLogCallback})
        f->Reset();
    SetTicksWanted(kAllTicks);
    tickPatches_.epoch = 0;
}

void LuaScript::Update() {
    if (!StepDefined(kUpdateOp, luaUpdate)) return;
    Engine* engine = node()->engine();
    double dt = engine ? engine->Time().deltaTime : 0;
    double udt = engine ? engine->Time().unscaledDeltaTime : 0;
    if (RunTickPatch(kUpdateOp, "luaUpdate err : ", dt, udt)) return;
    PumpNetworkEvents("luaUpdate err : ");
    Guard("luaUpdate err : ", luaUpdate.Call(dt, udt));
}

void LuaScript::LateUpdate() {
    if (!StepDefined(kLateUpdateOp, luaLateUpdate)) return;
    if (RunTickPatch(kLateUpdateOp, "luaLateUpdate err : ")) return;
    Guard("luaLateUpdate err : ", luaLateUpdate.Call());
}

void LuaScript::FixedUpdate() {
    if (!StepDefined(kFixedUpdateOp, luaFixedUpdate)) return;
    Engine* engine = node()->engine();
    double step = engine ? engine->Time().fixedDeltaTime : 0;
    if (RunTickPatch(kFixedUpdateOp, "luaFixedUpdate err : ", step)) return;
    Guard("luaFixedUpdate err : ", luaFixedUpdate.Call(step));
}

void LuaScript::OnApplicationQuit() {
    if (RunPatch("OnApplicationQuit", "luaApplicationQuit err : ")) return;
    Guard("luaApplicationQuit err : ", luaApplicationQuit.Call());
}

void LuaScript::OnApplicationPause(bool paused) {
    if (RunPatch("OnApplicationPause", "OnApplicationPause err : ", paused)) return;
    Guard("OnApplicationPause err : ", luaApplicationPause.Call(paused));
}

void LuaScript::LogCallback(const std::string& condition, const std::string& stackTrace, int type) {
    if (RunPatch("LogCallback", "luaLogCallback err : ", condition, stackTrace, type)) return;
    auto kind = static_cast<ConsoleMessageType>(type);
    if (kind != ConsoleMessageType::Error && kind != ConsoleMessageType::Assert && kind != ConsoleMessageType::Exception)
        return;
    Guard("luaLogCallback err : ", luaLogCallback.Call(condition, stackTrace, type));
}

void LuaScript::OnDestroy() {
    if (RunPatch("OnDestroy", "LuaScript.OnDestroy err : ")) return;
    OnDispose();
}

}  // namespace cove

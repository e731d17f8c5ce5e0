// LuaManager for scripts, and this folder's registration function.
#include "engine/lua_engine.h"
#include "script/detail/script_bindings.h"
#include "script/lua_manager.h"

namespace cove {

namespace {

// Script errors of the manager's operations reach the calling script as errors.
void RaiseOnFailure(const lua::CallResult& r) {
    if (!r.ok) throw lua::ScriptError(r.message);
}

// The environment as scripts see it: it dies when the environment closes.
struct EnvView {
    std::weak_ptr<lua::EnvLife> life;
    lua::Env* Get() const {
        auto l = life.lock();
        return l && l->L ? lua::Env::From(l->L) : nullptr;
    }
};

}  // namespace

namespace detail {

void BindLuaManager(lua_State* L) {
    lua::Class<EnvView>(L, "LuaEnv")
        .Method("DoString",
                [](const EnvView& v, const std::string& chunk, std::optional<std::string> name) {
                    lua::Env* env = v.Get();
                    if (!env) throw lua::ScriptError("the environment has been disposed");
                    RaiseOnFailure(env->DoString(chunk, name ? name->c_str() : LuaManager::CHUNK_NAME));
                })
        .Method("FullGc",
                [](const EnvView& v) {
                    if (lua::Env* env = v.Get()) env->FullGc();
                })
        .Property("IsDisposed", [](const EnvView& v) { return v.Get() == nullptr; });

    lua::BindComponentType<LuaManager>("LuaManager");
    lua::Class<LuaManager>(L, "LuaManager")
        .Base<Component>()
        .Singleton([] { return LuaManager::Instance(); })
        .Method("Initialize", [](LuaManager& m) { m.StartTask(m.Initialize()); })
        .Method("Init", [](LuaManager& m) { m.Init(); })
        .Method("StartLua", [](LuaManager& m) { RaiseOnFailure(m.StartLua()); })
        .Method("CallLuaScript", [](LuaManager& m, const std::string& lua) { RaiseOnFailure(m.CallLuaScript(lua)); })
        .Method("CallLuaDoString", [](LuaManager& m, const std::string& lua) { RaiseOnFailure(m.CallLuaDoString(lua)); })
        .Method("ReloadCallLuaScript",
                [](LuaManager& m, const std::string& name) { RaiseOnFailure(m.ReloadCallLuaScript(name)); })
        .Method("RestartLua", [](LuaManager& m) { RaiseOnFailure(m.RestartLua()); })
        .Method("Dispose", [](LuaManager& m) { m.Dispose(); })
        .Static("CustomLoader",
                [](lua::InOut<std::string>& filePath) {
                    std::string error;
                    auto bytes = LuaManager::CustomLoader(filePath.value, &error);
                    if (!error.empty()) throw lua::ScriptError(error);
                    return bytes;
                })
        .Property("IsGameStart", [](const LuaManager& m) { return m.IsGameStart; })
        .Property("LuaEnv",
                  [](const LuaManager& m) -> std::optional<EnvView> {
                      if (!m.LuaEnv()) return std::nullopt;
                      return EnvView{m.LuaEnv()->Life()};
                  })
        .Property("luaScript", [](const LuaManager& m) { return m.GetLuaScript(); });
}

}  // namespace detail

void RegisterScriptBindings(lua_State* L) {
    detail::BindApplication(L);
    detail::BindLuaScript(L);
    detail::BindLuaManager(L);
    detail::BindAnimEvent(L);
    detail::BindButtonPressed(L);
    detail::BindButtonEx(L);
    detail::BindEventTrigger(L);
    detail::BindUserDataComponent(L);
    detail::BindControlExpand(L);
    detail::BindSharedEnums(L);
}

}  // namespace cove

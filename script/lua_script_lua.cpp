// LuaScript for scripts: its operations (each can be hot-patched) and the
// bound functions.
#include "engine/lua_engine.h"
#include "script/detail/script_bindings.h"
#include "script/lua_script.h"

namespace cove::detail {

void BindLuaScript(lua_State* L) {
    lua::BindComponentType<LuaScript>("LuaScript");
    lua::Class<LuaScript>(L, "LuaScript")
        .Base<Component>()
        .Method("OnDispose", &LuaScript::OnDispose)
        .Method("Update", &LuaScript::Update)
        .Method("LateUpdate", &LuaScript::LateUpdate)
        .Method("FixedUpdate", &LuaScript::FixedUpdate)
        .Method("OnApplicationQuit", &LuaScript::OnApplicationQuit)
        .Method("OnApplicationPause", &LuaScript::OnApplicationPause)
        .Method("LogCallback", &LuaScript::LogCallback)
        .Field("luaUpdate", &LuaScript::luaUpdate, true)
        .Field("luaLateUpdate", &LuaScript::luaLateUpdate, true)
        .Field("luaFixedUpdate", &LuaScript::luaFixedUpdate, true)
        .Field("luaApplicationQuit", &LuaScript::luaApplicationQuit, true)
        .Field("luaApplicationPause", &LuaScript::luaApplicationPause, true)
        .Field("luaLogCallback", &LuaScript::luaLogCallback, true);
}

}  // namespace cove::detail

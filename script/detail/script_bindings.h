#pragma once
// The parts of this folder's registration function, one per binding file.
struct lua_State;

namespace cove::detail {
void BindApplication(lua_State* L);
void BindLuaManager(lua_State* L);
void BindLuaScript(lua_State* L);
void BindAnimEvent(lua_State* L);
void BindButtonPressed(lua_State* L);
void BindButtonEx(lua_State* L);
void BindEventTrigger(lua_State* L);
void BindUserDataComponent(lua_State* L);
void BindControlExpand(lua_State* L);
void BindSharedEnums(lua_State* L);
}  // namespace cove::detail

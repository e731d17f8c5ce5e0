#pragma once
// Shared by the parts of the "rapidjson" script library: conversions
// between Lua values and RapidJSON values, and the registration of the
// Document and schema types. `lib` is the stack index of the library table
// (an upvalue index in the library's functions), which holds "null".
#include <rapidjson/document.h>

#include <string>

struct lua_State;

namespace cove::lua::json_detail {

// Pushes `value` as the value decode would give; false (nothing pushed)
// when it is nested deeper than the library's limit.
bool PushJson(lua_State* L, int lib, const rapidjson::Value& value);

// Sets `doc` to the value at `index` as encode would write it; false with
// the reason encode would raise.
bool LuaToJson(lua_State* L, int index, int lib, rapidjson::Document& doc, std::string& error);

// Adds Document, SchemaDocument and SchemaValidator to the library table at `lib`.
void AddDocumentTypes(lua_State* L, int lib);

}  // namespace cove::lua::json_detail

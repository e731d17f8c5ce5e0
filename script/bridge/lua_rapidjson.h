#pragma once
// The "rapidjson" script library: a JSON module on RapidJSON with the Lua API
// of the published lua-rapidjson module, so scripts written for it run as
// they are:
//   decode(text | lightuserdata, length) -> value | nil, message
//   encode(value [, {pretty, sort_keys, empty_table_as_array}]) -> text | nil, message
//   load(file) -> value | nil, message;  dump(value, file [, options]) -> true | false, message
//   null; object([t]); array([t]); isobject(v); isarray(v)
// Decoded objects and arrays carry the metatable field __jsontype ("object"
// or "array") so that empty ones encode back as they came.
struct lua_State;

namespace cove::lua {
int OpenRapidJson(lua_State* L);
}

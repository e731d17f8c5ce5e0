#pragma once
// The "rapidjson" script library: a JSON module on RapidJSON with the Lua
// API of the published lua-rapidjson module, so scripts written for it run
// as they are:
//   decode(text | lightuserdata, length) -> value | nil, message
//   encode(value [, {pretty, sort_keys, empty_table_as_array, max_depth}]) -> text
//   load(file) -> value | nil, message (a UTF-8 byte-order mark is skipped)
//   dump(value, file [, options]) -> true | false, message
//   null; object([t]); array([t]); isobject(v); isarray(v)
//   Document, SchemaDocument, SchemaValidator (lua_rapidjson_document.cpp;
//   the API in script/README.md)
// Text that cannot be decoded and files that cannot be read or written are
// failures returned as values. A value JSON cannot hold (a function, a
// userdata, a thread, NaN or an infinity, tables nested deeper than
// max_depth, 1000 by default, which a cycle always is) raises an error in
// encode and dump, as do bad arguments and options. A float with an
// integral value encodes as an integer (1990, not 1990.0).
// Decoded objects and arrays carry the metatable field __jsontype ("object"
// or "array") so that empty ones encode back as they came.
struct lua_State;

namespace cove::lua {
int OpenRapidJson(lua_State* L);
}

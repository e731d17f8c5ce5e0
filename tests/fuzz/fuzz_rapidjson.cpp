// The scripts' "rapidjson" module: decode any text, then encode what came
// out (sorted and pretty, as a script saving it would); parse it as a
// Document, read and write it by pointer; compile it as a JSON Schema and
// validate it against itself and a fixed schema, in one protected call.
// Input holding "\n--\n" is split there into a schema and a document.
#include <lua.hpp>

#include <cstdint>

#include "bridge/lua_rapidjson.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kRoundTrip = R"(
local json, text = ...
local value = json.decode(text)
if value ~= nil then
  local out = json.encode(value, {pretty = true, sort_keys = true})
  if out ~= nil then json.decode(out) end
end
local schemaText, docText = text:match('^(.-)\n%-%-\n(.*)$')
schemaText, docText = schemaText or text, docText or text
local made, doc = pcall(json.Document, docText)
if made then
  doc:get('/0')
  doc:get('/a/b', 1)
  pcall(doc.set, doc, '/a/-', json.null)
  doc:stringify({pretty = true})
  doc:parse(docText)
  for _, schema in ipairs({schemaText, FIXED_SCHEMA}) do
    local ok, sd = pcall(json.SchemaDocument, schema)
    if ok then
      local v = json.SchemaValidator(sd)
      v:validate(doc)
      pcall(v.validate, v, value)
    end
  end
end
)";

constexpr const char* kFixedSchema = R"({"type": ["object", "array"], "properties": {"a": {"$ref": "#"},
  "s": {"type": "string", "minLength": 1, "pattern": "^[a-z]+$"}, "n": {"multipleOf": 3, "maximum": 9}},
  "items": {"anyOf": [{"type": "integer"}, {"$ref": "#"}]}, "uniqueItems": true,
  "dependencies": {"a": ["s"]}, "patternProperties": {"^x": {"enum": [1, "x", null, [1]]}}})";

lua_State* State() {
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        luaL_requiref(state, "rapidjson", cove::lua::OpenRapidJson, 0);
        lua_pop(state, 1);
        lua_pushstring(state, kFixedSchema);
        lua_setglobal(state, "FIXED_SCHEMA");
        return state;
    }();
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    lua_State* L = State();
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, kRoundTrip) == LUA_OK) {
        luaL_requiref(L, "rapidjson", cove::lua::OpenRapidJson, 0);
        lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
        lua_pcall(L, 2, 0, 0);
    }
    lua_settop(L, top);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}

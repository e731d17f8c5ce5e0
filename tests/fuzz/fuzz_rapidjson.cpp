// The scripts' "rapidjson" module: decode any text, then encode what came
// out (sorted and pretty, as a script saving it would), in one protected call.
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
)";

lua_State* State() {
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        luaL_requiref(state, "rapidjson", cove::lua::OpenRapidJson, 0);
        lua_pop(state, 1);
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

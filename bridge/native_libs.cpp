#include "bridge/native_libs.h"

#include <lua.hpp>
extern "C" {
#include <lua-lpeg.h>
}

#include "bridge/lua_env.h"
#include "bridge/lua_rapidjson.h"

namespace cove::lua {

void RegisterNativeLibraries(Env& env) {
    env.Preload("rapidjson", &OpenRapidJson);
    env.Preload("lpeg", &luaopen_lpeg);
}

}  // namespace cove::lua

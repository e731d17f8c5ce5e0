#pragma once
// A fresh environment per test and a helper that runs a chunk and returns
// its result as text ("error: <message>" when it raised).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"

namespace cove::test {

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { env = std::make_unique<lua::Env>(); }
    void TearDown() override { env.reset(); }

    lua_State* L() const { return env->L(); }

    // Runs `chunk` (which ends in `return ...`); the results, tostring'ed and
    // joined with ",".
    std::string Eval(const std::string& chunk) {
        lua_State* L = env->L();
        int top = lua_gettop(L);
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != LUA_OK) {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, top);
            return "syntax: " + error;
        }
        lua::CallResult r = lua::ProtectedCall(L, 0, LUA_MULTRET);
        if (!r.ok) return "error: " + r.message;
        std::string out;
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            if (i > top + 1) out += ",";
            out += luaL_tolstring(L, i, nullptr);
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return out;
    }

    std::unique_ptr<lua::Env> env;
};

}  // namespace cove::test

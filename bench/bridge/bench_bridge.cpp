// The bridge against the hand-written Lua C API, in the same run: a
// class-level call with two numbers, an instance call, a field get and set,
// and the per-frame call of a script "Update(dt, udt)". Each pair runs the
// same Lua loop; the figure is the time per call.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstring>
#include <string>

#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"

namespace {

struct Counter {
    double value = 0;
    int hits = 0;
    double Get() const { return value; }
    static double Add(double a, double b) { return a + b; }
};

constexpr int kCallsPerRun = 1000;

// --- hand-written C API equivalents ---
const char* kRawCounterMeta = "RawCounter";

int RawAdd(lua_State* L) {
    double a = luaL_checknumber(L, 1);
    double b = luaL_checknumber(L, 2);
    lua_pushnumber(L, a + b);
    return 1;
}

int RawGet(lua_State* L) {
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, kRawCounterMeta));
    lua_pushnumber(L, c->Get());
    return 1;
}

const char* kRawMethodsMeta = "RawMethods";

int RawMethodsGet(lua_State* L) {
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, kRawMethodsMeta));
    lua_pushnumber(L, c->Get());
    return 1;
}

int RawIndex(lua_State* L) {
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, kRawCounterMeta));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "value") == 0) {
        lua_pushnumber(L, c->value);
        return 1;
    }
    luaL_getmetafield(L, 1, "methods");
    lua_getfield(L, -1, key);
    return 1;
}

int RawNewIndex(lua_State* L) {
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, kRawCounterMeta));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "value") != 0) return luaL_error(L, "no field %s", key);
    c->value = luaL_checknumber(L, 3);
    return 0;
}

void RegisterRaw(lua_State* L) {
    lua_newtable(L);
    lua_pushcfunction(L, &RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setglobal(L, "RawCounter");

    luaL_newmetatable(L, kRawCounterMeta);
    lua_newtable(L);
    lua_pushcfunction(L, &RawGet);
    lua_setfield(L, -2, "Get");
    lua_setfield(L, -2, "methods");
    lua_pushcfunction(L, &RawIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &RawNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);

    auto* c = static_cast<Counter*>(lua_newuserdatauv(L, sizeof(Counter), 0));
    new (c) Counter();
    luaL_setmetatable(L, kRawCounterMeta);
    lua_setglobal(L, "raw");

    // Methods only: __index is the methods table, the fastest hand-written form.
    luaL_newmetatable(L, kRawMethodsMeta);
    lua_newtable(L);
    lua_pushcfunction(L, &RawMethodsGet);
    lua_setfield(L, -2, "Get");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    auto* m = static_cast<Counter*>(lua_newuserdatauv(L, sizeof(Counter), 0));
    new (m) Counter();
    luaL_setmetatable(L, kRawMethodsMeta);
    lua_setglobal(L, "rawMethods");
}

// --- the same through the bridge ---
Counter g_bound;

void RegisterBound(lua_State* L) {
    cove::lua::Class<Counter>(L, "Counter")
        .Static("Add", &Counter::Add)
        .Method("Get", &Counter::Get)
        .Field("value", &Counter::value)
        .Field("hits", &Counter::hits);
    cove::lua::PushObject(L, &g_bound);
    lua_setglobal(L, "bound");
}

struct Fixture {
    Fixture() {
        RegisterRaw(env.L());
        RegisterBound(env.L());
    }
    // Compiles `loop` (a function of n) once; runs it per benchmark step.
    void Run(benchmark::State& state, const char* loop) {
        lua_State* L = env.L();
        std::string chunk = std::string("return function(n) ") + loop + " end";
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            return;
        }
        int fn = luaL_ref(L, LUA_REGISTRYINDEX);
        for (auto _ : state) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
            lua_pushinteger(L, kCallsPerRun);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
                state.SkipWithError(lua_tostring(L, -1));
                break;
            }
        }
        luaL_unref(L, LUA_REGISTRYINDEX, fn);
        state.SetItemsProcessed(state.iterations() * kCallsPerRun);
        state.counters["ns_per_call"] =
            benchmark::Counter(static_cast<double>(state.iterations() * kCallsPerRun),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    }
    cove::lua::Env env;
};

void BM_StaticCall_Raw(benchmark::State& state) {
    Fixture f;
    f.Run(state, "local s = 0 for i = 1, n do s = RawCounter.Add(s, 1.5) end");
}
void BM_StaticCall_Bridge(benchmark::State& state) {
    Fixture f;
    f.Run(state, "local s = 0 for i = 1, n do s = Counter.Add(s, 1.5) end");
}
void BM_InstanceCall_Raw(benchmark::State& state) {
    Fixture f;
    f.Run(state, "local o, s = rawMethods, 0 for i = 1, n do s = s + o:Get() end");
}
void BM_InstanceCall_Bridge(benchmark::State& state) {
    Fixture f;
    f.Run(state, "local o, s = bound, 0 for i = 1, n do s = s + o:Get() end");
}
void BM_FieldGetSet_Raw(benchmark::State& state) {
    Fixture f;
    f.Run(state, "local o = raw for i = 1, n do o.value = o.value + 1 end");
}
void BM_FieldGetSet_Bridge(benchmark::State& state) {
    Fixture f;
    f.Run(state, "local o = bound for i = 1, n do o.value = o.value + 1 end");
}

// The frame call: the host calls the script's Update(dt, udt) in protected
// mode with a traceback handler.
int Traceback(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

void BM_UpdateCall_Raw(benchmark::State& state) {
    Fixture f;
    lua_State* L = f.env.L();
    luaL_dostring(L, "frames = 0 function Update(dt, udt) frames = frames + 1 end");
    lua_getglobal(L, "Update");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_pushcfunction(L, &Traceback);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 1.0 / 60);
        lua_pushnumber(L, 1.0 / 60);
        if (lua_pcall(L, 2, 0, -4) != LUA_OK) lua_pop(L, 1);
        lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    state.SetItemsProcessed(state.iterations());
}

void BM_UpdateCall_Bridge(benchmark::State& state) {
    Fixture f;
    f.env.DoString("frames = 0 function Update(dt, udt) frames = frames + 1 end");
    std::string error;
    cove::lua::Function update = *f.env.GlobalFunction("Update", error);
    for (auto _ : state) {
        cove::lua::CallResult r = update.Call(1.0 / 60, 1.0 / 60);
        benchmark::DoNotOptimize(r.ok);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StaticCall_Raw);
BENCHMARK(BM_StaticCall_Bridge);
BENCHMARK(BM_InstanceCall_Raw);
BENCHMARK(BM_InstanceCall_Bridge);
BENCHMARK(BM_FieldGetSet_Raw);
BENCHMARK(BM_FieldGetSet_Bridge);
BENCHMARK(BM_UpdateCall_Raw);
BENCHMARK(BM_UpdateCall_Bridge);

}  // namespace

BENCHMARK_MAIN();

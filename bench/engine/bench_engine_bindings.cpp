// Moving a node from a script, three ways, in the same run: the numbers
// form (node:SetLocalPosition(x, y, z)), the value form (node.localPosition
// = Vector3.New(x, y, z)) and a hand-written Lua C function doing the same
// on a light userdata. Each runs the same Lua loop; the figure is the time
// per move.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "engine/engine.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"

namespace cove {
void RegisterEngineBindings(lua_State* L);
}

namespace {

constexpr int kMovesPerRun = 1000;

int RawSetLocalPosition(lua_State* L) {
    auto* node = static_cast<cove::Node*>(lua_touserdata(L, 1));
    node->SetLocalPosition({static_cast<float>(luaL_checknumber(L, 2)),
                            static_cast<float>(luaL_checknumber(L, 3)),
                            static_cast<float>(luaL_checknumber(L, 4))});
    return 0;
}

void RunLoop(benchmark::State& state, const char* setup, const char* loop) {
    cove::Engine engine;
    cove::lua::Env env;
    cove::RegisterEngineBindings(env.L());
    lua_pushcfunction(env.L(), RawSetLocalPosition);
    lua_setglobal(env.L(), "RawSetLocalPosition");
    cove::Node* node = engine.CreateNode("Mover");
    lua_pushlightuserdata(env.L(), node);
    lua_setglobal(env.L(), "raw");
    if (auto r = env.DoString(setup); !r.ok) state.SkipWithError(r.message.c_str());
    std::string chunk = std::string("for i = 1, ") + std::to_string(kMovesPerRun) + " do " + loop + " end";
    for (auto _ : state)
        if (auto r = env.DoString(chunk); !r.ok) state.SkipWithError(r.message.c_str());
    state.SetItemsProcessed(state.iterations() * kMovesPerRun);
    benchmark::DoNotOptimize(node->localPosition());
}

void BM_MoveNode_Numbers(benchmark::State& state) {
    RunLoop(state, "node = Node.FindInScene('Mover')", "node:SetLocalPosition(i, 0, 0)");
}
BENCHMARK(BM_MoveNode_Numbers);

void BM_MoveNode_Value(benchmark::State& state) {
    RunLoop(state, "node = Node.FindInScene('Mover')", "node.localPosition = Vector3.New(i, 0, 0)");
}
BENCHMARK(BM_MoveNode_Value);

void BM_MoveNode_Raw(benchmark::State& state) {
    RunLoop(state, "", "RawSetLocalPosition(raw, i, 0, 0)");
}
BENCHMARK(BM_MoveNode_Raw);

}  // namespace

BENCHMARK_MAIN();

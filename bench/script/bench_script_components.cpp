// 10,000 script-driven components (LuaScript on 10,000 nodes, each bound to
// the program's Update and nothing else, with a hot patch installed on
// another operation as a live game has) through one engine frame, against
// the baseline a competent engineer writes to drive the same objects from a
// script: one Lua loop over a table of the same 10,000 components calling
// the same Update function with the same frame times. Same function, same
// objects, same environment; the frame's own cost (an empty frame) is
// reported apart. Target: at most 2x the loop.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <filesystem>
#include <memory>

#include "base/console.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"
#include "engine/engine.h"
#include "engine/lua_engine.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "script/all_bindings.h"
#include "script/lua_manager.h"
#include "script/lua_script.h"

namespace {

using namespace cove;
namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60;
constexpr const char* kProgram = "calls = 0 function Update(dt, udt) calls = calls + 1 end";

// An engine with a script environment and `count` script-driven nodes.
struct Scene {
    explicit Scene(int count) {
        char name[] = "/tmp/cove-bench-script-XXXXXX";
        home = ::mkdtemp(name);
        app->persistentDataPath = (home / "persistent").string();
        app->streamingAssetsPath = (home / "streaming").string();
        Services::SetApp(app);
        Console::SetEchoToStderr(false);
        engine = std::make_unique<Engine>();
        RegisterAllBindings();
        manager = LuaManager::Instance();
        manager->Init();
        ok = manager->CallLuaDoString(kProgram).ok &&
             manager->CallLuaDoString("cove.HotPatch(LuaScript, 'OnDispose', function() end)").ok;
        for (int i = 0; i < count; ++i) {
            auto* script = engine->CreateNode("driven" + std::to_string(i))->AddComponent<LuaScript>();
            ok = ok && script->Restart(manager->LuaEnv()).ok;
            scripts.push_back(script);
        }
        engine->Step(kFrame);  // every component started
    }
    ~Scene() {
        engine.reset();
        Services::Reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    lua_State* L() const { return manager->LuaEnv()->L(); }

    fs::path home;
    std::shared_ptr<FakeAppServices> app = std::make_shared<FakeAppServices>();
    std::unique_ptr<Engine> engine;
    LuaManager* manager = nullptr;
    std::vector<LuaScript*> scripts;
    bool ok = false;
};

void BM_ScriptDrivenComponents(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    if (!scene.ok) return state.SkipWithError("scene not built");
    for (auto _ : state) scene.engine->Step(kFrame);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptDrivenComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Baseline_LuaLoopOverComponents(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    if (!scene.ok) return state.SkipWithError("scene not built");
    lua_State* L = scene.L();
    lua_createtable(L, static_cast<int>(scene.scripts.size()), 0);
    for (size_t i = 0; i < scene.scripts.size(); ++i) {
        lua::PushObject(L, scene.scripts[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setglobal(L, "driven");
    if (!scene.manager->CallLuaDoString("function DriveAll(dt, udt) local objs = driven "
                                        "for i = 1, #objs do local o = objs[i] Update(dt, udt) end end")
             .ok)
        return state.SkipWithError("loop not defined");
    for (auto _ : state) {
        lua_getglobal(L, "DriveAll");
        lua_pushnumber(L, kFrame);
        lua_pushnumber(L, kFrame);
        if (lua_pcall(L, 2, 0, 0) != LUA_OK) return state.SkipWithError("loop failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Baseline_LuaLoopOverComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The frame without script-driven nodes: what the engine's frame adds.
void BM_EmptyScriptFrame(benchmark::State& state) {
    Scene scene(0);
    if (!scene.ok) return state.SkipWithError("scene not built");
    for (auto _ : state) scene.engine->Step(kFrame);
}
BENCHMARK(BM_EmptyScriptFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

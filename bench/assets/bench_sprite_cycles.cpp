// Resident memory of sprite load and unload cycles driven by a script: one
// 256x256 sprite loaded from its bundle and the bundle unloaded, 10,000
// times in one frame or once per frame, each sprite dropped to the
// collector. The counter "rss_growth_MB" is the process's resident memory
// after the cycles less before them.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <lua.hpp>

#include <fstream>
#include <memory>
#include <string>

#include "base/console.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"
#include "tests/assets/asset_fixture.h"

namespace cove {
void RegisterAssetsBindings(lua_State* L);
void RegisterEngineBindings(lua_State* L);

namespace {

constexpr int kCycles = 10000;

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

bool Run(lua::Env& env, const std::string& chunk) {
    return env.DoString(chunk, "bench").ok;
}

std::string Cycles(int count) {
    return "local m = AssetManager.Instance\n"
           "for i = 1, " +
           std::to_string(count) +
           " do\n"
           "  local s = m:LoadSpriteSync('UI/Big/Big.png', 0)\n"
           "  m:UnloadAssetBundle('UI/Big/Big.png')\n"
           "end\n";
}

// state.range(0): 1 for every cycle in one frame, 0 for one cycle per frame.
void BM_SpriteCycles(benchmark::State& state) {
    lua::AddBindings(&RegisterEngineBindings);
    lua::AddBindings(&RegisterAssetsBindings);
    const bool oneFrame = state.range(0) == 1;
    Console::SetEchoToStderr(false);  // two log lines a cycle
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<test::AssetFixture>();
        fixture->tree.Add("UI/Big/Big.png", test::MakePng(256, 256));
        if (!fixture->tree.Pack().ok || !fixture->StartBundles()) {
            state.SkipWithError("no bundles");
            return;
        }
        auto env = std::make_unique<lua::Env>();
        Run(*env, Cycles(10));
        const double before = ResidentMegabytes();
        state.ResumeTiming();
        if (oneFrame) {
            Run(*env, Cycles(kCycles));
            fixture->Frame();
        } else {
            const std::string one = Cycles(1);
            for (int i = 0; i < kCycles; ++i) {
                Run(*env, one);
                fixture->Frame();
            }
        }
        state.PauseTiming();
        state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
        env.reset();
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpriteCycles)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cove

BENCHMARK_MAIN();

// `cove-pack build` of a project of 2,000 scripts and 500 tables: a cold
// build into an empty folder, and a build after one script changed, both by
// the wall clock. The goal is an incremental build costing at most a tenth
// of the cold one's work: the one-change benchmark reports the ratio of the
// whole process's processor time as "ratio_to_cold" (the cold build spreads
// over the cores, so its wall time alone would flatter it less and less).
// Then a project of 22,000 files (20,000 scripts, 2,000 tables), timed by
// the wall clock as a developer waits for it: a build with nothing changed
// (target 30 ms) and one after one changed script (target 50 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "tools/cove_pack/content_build.h"
#include "tools/cove_pack/pack_secrets.h"

namespace {

namespace fs = std::filesystem;
using cove::pack::BuildOptions;

constexpr int kScripts = 2000;
constexpr int kTables = 500;

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Script(int i, int variant) {
    std::string s = "local M = {}\n";
    for (int f = 0; f < 12; ++f)
        s += "function M.f" + std::to_string(f) + "(a, b)\n    local t = {a, b, " +
             std::to_string(i * 31 + f) + "}\n    return #t + (a or 0) * " + std::to_string(variant + 1) +
             "\nend\n";
    return s + "return M\n";
}

std::string Table(int i) {
    std::string s = "[";
    for (int r = 0; r < 20; ++r)
        s += std::string(r ? "," : "") + "{\"id\": " + std::to_string(r + 1) + ", \"name\": \"row_" +
             std::to_string(i) + "_" + std::to_string(r) + "\", \"value\": " + std::to_string(i * r) +
             ", \"text\": \"a line of text for the table\"}";
    return s + "]";
}

// The project, its secrets and an output root, made once per process.
struct Fixture {
    fs::path root;
    explicit Fixture(int scripts = kScripts, int tables = kTables) {
        root = fs::temp_directory_path() /
               ("cove_bench_pack_" + std::to_string(::getpid()) + "_" + std::to_string(scripts + tables));
        fs::remove_all(root);
        const fs::path project = root / "project";
        Write(project / "cove.json",
              R"({"package": "com.example.bench", "app_version": "1.0.0", "res_version": "1",
  "environments": {"dev": {"content": "http://127.0.0.1:1", "server_info": {"0": {
    "1": {"url": "http://127.0.0.1:2"}, "2": {"url": "http://127.0.0.1:2"},
    "3": {"url": "http://127.0.0.1:2"}, "4": {"url": "http://127.0.0.1:2"}}}}}})");
        for (int i = 0; i < scripts; ++i)
            Write(project / "scripts" / ("m" + std::to_string(i % 40)) / ("s" + std::to_string(i) + ".lua"),
                  Script(i, 0));
        for (int i = 0; i < tables; ++i)
            Write(project / "config" / (i % 2 ? "comm" : "s1") / ("t" + std::to_string(i) + ".json"),
                  Table(i));
        std::string error;
        cove::pack::WriteSecretsFile(root / "keys.json", cove::pack::PackSecrets::Generate({"0"}), error);
    }
    ~Fixture() { fs::remove_all(root); }
    BuildOptions Options(const std::string& out) const {
        BuildOptions o;
        o.project = root / "project";
        o.secretsFile = root / "keys.json";
        o.out = root / out;
        return o;
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double ColdSeconds() {
    static const double seconds = [] {
        fs::remove_all(TheFixture().root / "cold-once");
        const double start = CpuSeconds();
        cove::pack::BuildProject(TheFixture().Options("cold-once"));
        return CpuSeconds() - start;
    }();
    return seconds;
}

void BM_ColdBuild(benchmark::State& state) {
    auto options = TheFixture().Options("cold");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(options.out);
        state.ResumeTiming();
        auto result = cove::pack::BuildProject(options);
        if (!result.ok) state.SkipWithError("build failed");
    }
    state.counters["files"] = kScripts + kTables;
}
// Wall time: the cold build's work runs on every core, which the calling
// thread's processor time would not count.
BENCHMARK(BM_ColdBuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BuildAfterOneChange(benchmark::State& state) {
    const double cold = ColdSeconds();
    auto options = TheFixture().Options("cold-once");
    const fs::path changed = TheFixture().root / "project/scripts/m7/s7.lua";
    int variant = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Write(changed, Script(7, ++variant));
        state.ResumeTiming();
        const double start = CpuSeconds();
        auto result = cove::pack::BuildProject(options);
        total += CpuSeconds() - start;
        if (!result.ok || result.summary.changedSources != 1) state.SkipWithError("not one changed source");
    }
    state.counters["ratio_to_cold"] = total / static_cast<double>(state.iterations()) / cold;
}
BENCHMARK(BM_BuildAfterOneChange)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

constexpr int kLargeScripts = 20000, kLargeTables = 2000;

// The large project, built once into "built".
Fixture& LargeBuilt() {
    static Fixture fixture(kLargeScripts, kLargeTables);  // removed at exit
    static const bool built = cove::pack::BuildProject(fixture.Options("built")).ok;
    (void)built;
    return fixture;
}

void BM_LargeNoChangeBuild(benchmark::State& state) {
    auto options = LargeBuilt().Options("built");
    for (auto _ : state) {
        auto result = cove::pack::BuildProject(options);
        if (!result.ok || result.summary.changedSources != 0) state.SkipWithError("not an unchanged build");
    }
    state.counters["files"] = kLargeScripts + kLargeTables;
}
BENCHMARK(BM_LargeNoChangeBuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_LargeOneChangeBuild(benchmark::State& state) {
    auto options = LargeBuilt().Options("built");
    const fs::path changed = LargeBuilt().root / "project/scripts/m7/s7.lua";
    static int variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Write(changed, Script(7, ++variant));
        state.ResumeTiming();
        auto result = cove::pack::BuildProject(options);
        if (!result.ok || result.summary.changedSources != 1) state.SkipWithError("not one changed source");
    }
    state.counters["files"] = kLargeScripts + kLargeTables;
}
BENCHMARK(BM_LargeOneChangeBuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

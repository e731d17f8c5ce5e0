// One frame of many components with empty per-frame ticks, and finding a
// component by type among many nodes. Each runs next to a baseline: the
// same number of virtual calls through a plain vector (frame), and a scan of
// nodes that have no such component (find).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/reflection.h"

namespace cove {
namespace {

class EmptyTick : public Component {
    COVE_COMPONENT(EmptyTick)

protected:
    void Update() override { benchmark::ClobberMemory(); }
};

class Wanted : public Component {
    COVE_COMPONENT(Wanted)
};

class Filler : public Component {
    COVE_COMPONENT(Filler)
};

}  // namespace

COVE_REGISTER_COMPONENT(EmptyTick) {}
COVE_REGISTER_COMPONENT(Wanted) {}
COVE_REGISTER_COMPONENT(Filler) {}

namespace {

void BM_FrameWithEmptyTicks(benchmark::State& state) {
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) engine.CreateNode("n")->AddComponent<EmptyTick>();
    engine.Step(0.0);  // the Starts
    for (auto _ : state) engine.Step(0.016);
    state.counters["components"] = count;
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithEmptyTicks)->Arg(10000);

struct Tickable {
    virtual ~Tickable() = default;
    virtual void Update() { benchmark::ClobberMemory(); }
};

void BM_BaselineVirtualCalls(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Tickable>> items;
    for (int i = 0; i < count; ++i) items.push_back(std::make_unique<Tickable>());
    for (auto _ : state)
        for (auto& t : items) t->Update();
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaselineVirtualCalls)->Arg(10000);

// The wanted component sits on the last of `count` nodes, each carrying a filler.
void BM_FindComponentOfType(benchmark::State& state) {
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    Node* root = engine.CreateNode("root");
    for (int i = 0; i < count; ++i) {
        Node* n = engine.CreateNode("n", root);
        n->AddComponent<Filler>();
        if (i == count - 1) n->AddComponent<Wanted>();
    }
    for (auto _ : state) benchmark::DoNotOptimize(engine.FindComponentOfType<Wanted>());
    state.counters["nodes"] = count;
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FindComponentOfType)->Arg(10000);

void BM_FindByNameBaseline(benchmark::State& state) {
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    Node* root = engine.CreateNode("root");
    for (int i = 0; i < count; ++i)
        engine.CreateNode(i == count - 1 ? "last" : "n", root)->AddComponent<Filler>();
    for (auto _ : state) benchmark::DoNotOptimize(engine.FindNode("last"));
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FindByNameBaseline)->Arg(10000);

}  // namespace
}  // namespace cove

BENCHMARK_MAIN();

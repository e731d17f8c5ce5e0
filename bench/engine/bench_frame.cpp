// One frame of many components, next to an honest baseline: the same three
// passes (fixed step, update, late update) of real virtual calls through a
// plain vector, bodies kept out of line so that the compiler cannot fold the
// loop away, and the classes out of its sight so that it cannot turn the
// virtual calls into direct ones. Components that override no per-frame callback, and finding a
// component by type among many nodes, are measured too.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/reflection.h"

#define COVE_BENCH_NOINLINE __attribute__((noinline))

namespace cove {
// Outside the anonymous namespace, so that the compiler cannot see every
// class derived from Tickable and turn the baseline's virtual calls into
// direct ones.
namespace bench_frame {
struct Tickable {
    virtual ~Tickable() = default;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual void LateUpdate() = 0;
};

struct PlainTicks : Tickable {
    COVE_BENCH_NOINLINE void FixedUpdate() override { benchmark::ClobberMemory(); }
    COVE_BENCH_NOINLINE void Update() override { benchmark::ClobberMemory(); }
    COVE_BENCH_NOINLINE void LateUpdate() override { benchmark::ClobberMemory(); }
};
}  // namespace bench_frame

namespace {

class ThreeTicks : public Component {
    COVE_COMPONENT(ThreeTicks)

protected:
    COVE_BENCH_NOINLINE void FixedUpdate() override { benchmark::ClobberMemory(); }
    COVE_BENCH_NOINLINE void Update() override { benchmark::ClobberMemory(); }
    COVE_BENCH_NOINLINE void LateUpdate() override { benchmark::ClobberMemory(); }
};

class NoTicks : public Component {
    COVE_COMPONENT(NoTicks)
};

class Wanted : public Component {
    COVE_COMPONENT(Wanted)
};

class Filler : public Component {
    COVE_COMPONENT(Filler)
};

}  // namespace

COVE_REGISTER_PROGRAM_COMPONENT(ThreeTicks) {}
COVE_REGISTER_PROGRAM_COMPONENT(NoTicks) {}
COVE_REGISTER_PROGRAM_COMPONENT(Wanted) {}
COVE_REGISTER_PROGRAM_COMPONENT(Filler) {}

namespace {

void PerComponent(benchmark::State& state, int count) {
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each frame is one fixed step long, so every component gets all three calls.
template <typename T>
void RunFrames(benchmark::State& state) {
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) engine.CreateNode("n")->AddComponent<T>();
    const double step = engine.Time().fixedDeltaTime;
    engine.Step(step);  // the Starts
    for (auto _ : state) engine.Step(step);
    PerComponent(state, count);
}

void BM_FrameTicking(benchmark::State& state) {
    RunFrames<ThreeTicks>(state);
}
BENCHMARK(BM_FrameTicking)->Arg(10000);

void BM_FrameNonTicking(benchmark::State& state) {
    RunFrames<NoTicks>(state);
}
BENCHMARK(BM_FrameNonTicking)->Arg(10000);

std::vector<std::unique_ptr<bench_frame::Tickable>> PlainItems(int count) {
    std::vector<std::unique_ptr<bench_frame::Tickable>> owned;
    for (int i = 0; i < count; ++i) owned.push_back(std::make_unique<bench_frame::PlainTicks>());
    return owned;
}

void BM_BaselineThreePasses(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto owned = PlainItems(count);
    std::vector<bench_frame::Tickable*> items;
    for (const auto& item : owned) items.push_back(item.get());
    for (auto _ : state) {
        // The optimiser must not learn the objects' type from their creation.
        benchmark::DoNotOptimize(items.data());
        for (bench_frame::Tickable* t : items) t->FixedUpdate();
        for (bench_frame::Tickable* t : items) t->Update();
        for (bench_frame::Tickable* t : items) t->LateUpdate();
    }
    PerComponent(state, count);
}
BENCHMARK(BM_BaselineThreePasses)->Arg(10000);

// For information: the floor of any loop that calls per-object code it
// cannot see, the same passes with the type known, so direct calls.
void BM_BaselineDirectCalls(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto owned = PlainItems(count);
    std::vector<bench_frame::PlainTicks*> items;
    for (const auto& item : owned) items.push_back(static_cast<bench_frame::PlainTicks*>(item.get()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(items.data());
        for (auto* t : items) t->PlainTicks::FixedUpdate();
        for (auto* t : items) t->PlainTicks::Update();
        for (auto* t : items) t->PlainTicks::LateUpdate();
    }
    PerComponent(state, count);
}
BENCHMARK(BM_BaselineDirectCalls)->Arg(10000);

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

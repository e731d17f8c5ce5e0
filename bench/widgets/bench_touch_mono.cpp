// One touch sample with two fingers held: the count compared, both
// positions refreshed and the move callback called. It should stay within a
// few times the cost of reading the two positions into an array and calling
// the same callback: an allocation per sample would break the target.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/touch_input.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "widgets/touch_mono.h"

namespace {

using namespace cove;

void HoldTwoFingers(Engine& engine) {
    engine.Touches().Press(0, {100, 200});
    engine.Touches().Press(1, {300, 400});
    engine.Step(1.0 / 60);
}

void BM_TouchMonoSample(benchmark::State& state) {
    Services::SetApp(std::make_shared<FakeAppServices>());
    {
        Engine engine;
        TouchMono* touch = TouchMono::Instance();
        int moves = 0;
        touch->m_FunTouchMove = [&moves](const TouchMono::Positions& p, int n) { moves += n + (p[0].x > 0); };
        HoldTwoFingers(engine);
        touch->UpdateTouchState();
        for (auto _ : state) benchmark::DoNotOptimize(touch->UpdateTouchState());
        benchmark::DoNotOptimize(moves);
    }
    Services::Reset();
}
BENCHMARK(BM_TouchMonoSample);

void BM_Baseline_ReadTwoTouches(benchmark::State& state) {
    Services::SetApp(std::make_shared<FakeAppServices>());
    {
        Engine engine;
        HoldTwoFingers(engine);
        std::vector<Vec2> positions(2);
        int moves = 0;
        std::function<void(const std::vector<Vec2>&, int)> callback =
            [&moves](const std::vector<Vec2>& p, int n) { moves += n + (p[0].x > 0); };
        for (auto _ : state) {
            TouchInput& input = engine.Touches();
            int n = input.touchCount();
            for (int i = 0; i < n && i < 2; ++i)
                positions[static_cast<size_t>(i)] = input.GetTouch(i)->position;
            callback(positions, n);
            benchmark::DoNotOptimize(n);
        }
        benchmark::DoNotOptimize(moves);
    }
    Services::Reset();
}
BENCHMARK(BM_Baseline_ReadTwoTouches);

}  // namespace

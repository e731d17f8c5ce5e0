// One frame of a tiled map's loading (500 tiles parsed from their names and
// placed) against the bare cost of making 500 nodes with a sprite renderer
// at those places: the map's own work (name parsing, the list, the task)
// should add little to the nodes themselves.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "engine/engine.h"
#include "engine/scene_2d.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "widgets/map_tiled.h"

namespace {

using namespace cove;

std::vector<std::shared_ptr<Sprite>> Tiles(int count) {
    auto sheet = std::make_shared<Texture>("sheet", 4, 4, std::vector<uint8_t>(4 * 4 * 4));
    std::vector<std::shared_ptr<Sprite>> sprites;
    for (int i = 0; i < count; ++i)
        sprites.push_back(
            std::make_shared<Sprite>(Format("map_{0}x{1}", i % 40, i / 40), sheet, Rect{0, 0, 4, 4}));
    return sprites;
}

void BM_MapTiledFrame(benchmark::State& state) {
    Services::SetApp(std::make_shared<FakeAppServices>());
    const auto sprites = Tiles(MapTiled::kTilesPerFrame);
    Engine engine;
    for (auto _ : state) {
        Node* node = engine.CreateNode("map");
        node->AddComponent<MapTiled>()->BuildFrom(sprites);
        benchmark::DoNotOptimize(node->ChildCount());
        state.PauseTiming();
        engine.DestroyImmediate(node);
        engine.Step(0.016);
        state.ResumeTiming();
    }
    Services::Reset();
}
BENCHMARK(BM_MapTiledFrame);

void BM_PlainTileNodes(benchmark::State& state) {
    Services::SetApp(std::make_shared<FakeAppServices>());
    const auto sprites = Tiles(MapTiled::kTilesPerFrame);
    Engine engine;
    for (auto _ : state) {
        Node* node = engine.CreateNode("map");
        int i = 0;
        for (const auto& sprite : sprites) {
            Node* n = engine.CreateNode(sprite->name(), node);
            n->SetLocalScale({MapTiled::kTileScale, MapTiled::kTileScale, 1});
            n->SetLocalPosition({static_cast<float>(i % 40) / 128, -static_cast<float>(i / 40) / 128, 0});
            n->AddComponent<SpriteRenderer>()->sprite = sprite;
            ++i;
        }
        benchmark::DoNotOptimize(node->ChildCount());
        state.PauseTiming();
        engine.DestroyImmediate(node);
        engine.Step(0.016);
        state.ResumeTiming();
    }
    Services::Reset();
}
BENCHMARK(BM_PlainTileNodes);

}  // namespace

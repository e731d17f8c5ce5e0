/*
 * Builds a map of sprite tiles spread over several frames. Start loads the sprites if none were
 * given and passes them to BuildFrom, which reads a cell from each name, fills m_List and starts
 * the task LoadingTiles. That task places one node per entry and counts m_Tick up, from which
 * GetPer derives the progress. The list and the counters are shared, so BuildFrom stops a running
 * task before it starts another.
 */
#include "widgets/map_tiled.h"

#include <chrono>

#include "assets/asset_manager.h"
#include "base/console.h"
#include "base/format.h"
#include "engine/engine.h"
#include "engine/scene_2d.h"

namespace cove {

COVE_REGISTER_COMPONENT(MapTiled) {
    type.Field("m_Path", &MapTiled::m_Path)
        .Field("m_Width", &MapTiled::m_Width)
        .Field("m_Height", &MapTiled::m_Height);
}

// With 250 of 1000 tiles placed this gives 0.25. A count of zero would divide by zero, so built_
// decides there between not started and nothing to place.
float MapTiled::GetPer() const {
    if (m_Count <= 0) return built_ ? 1.f : 0.f;
    return static_cast<float>(m_Tick) / static_cast<float>(m_Count);
}

void MapTiled::Start() {
    auto begin = std::chrono::steady_clock::now();
    if (m_Sprites.empty() && !m_Path.empty()) {
        AssetManager* assets = AssetManager::Instance();
        if (assets) m_Sprites = assets->LoadSubSpritesSync(m_Path);
    }
    // Passed as a copy, since BuildFrom moves its argument back into m_Sprites.
    BuildFrom(m_Sprites);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    Console::Log(std::to_string(ms.count()));
}

void MapTiled::BuildFrom(std::vector<std::shared_ptr<Sprite>> sprites) {
    m_Sprites = std::move(sprites);
    m_List.clear();
    int skipped = 0;
    for (const auto& sprite : m_Sprites) {
        if (!sprite) continue;
        std::optional<TileInfo> tile = TileInfo::FromName(sprite->name());
        if (!tile) {
            ++skipped;
            continue;
        }
        tile->m_Sprite = sprite;
        m_List.push_back(*tile);
    }
    if (skipped > 0)
        Console::Warning(
            Format("###### MapTiled '{0}': {1} images of \"{2}\" name no cell (name_XxY) and are left out",
                   name(), skipped, m_Path));
    m_Tick = 0;
    m_Count = static_cast<int>(m_List.size());
    built_ = true;
    if (loading_) StopTask(loading_);  // built again: the new list replaces the old one
    loading_ = StartTask(LoadingTiles());
}

void MapTiled::PlaceTile(const TileInfo& tile) {
    Engine* engine = node()->engine();
    if (!engine) return;
    // Built by hand: the composite formatter would add half the cost of the node itself.
    std::string tileName = tile.m_Sprite->name();
    tileName.append("_").append(std::to_string(tile.m_X)).append("x").append(std::to_string(tile.m_Y));
    Node* n = engine->CreateNode(std::move(tileName), node());
    n->SetLocalScale({kTileScale, kTileScale, 1});
    // Rows grow downwards, hence the minus. Cell (2, 3) with both factors 1 lies at (0.015625,
    // -0.0234375).
    n->SetLocalPosition({static_cast<float>(tile.m_X) * kGridStep * m_Width,
                         -static_cast<float>(tile.m_Y) * kGridStep * m_Height, 0});
    n->AddComponent<SpriteRenderer>()->sprite = tile.m_Sprite;
}

Task MapTiled::LoadingTiles() {
    Engine* engine = node()->engine();
    m_Tick = 0;
    for (size_t i = 0; i < m_List.size(); ++i) {
        PlaceTile(m_List[i]);
        ++m_Tick;
        // 1200 tiles pause after 500 and after 1000, so they need three frames. Without an engine
        // there is no frame to wait for.
        if (m_Tick % kTilesPerFrame == 0 && engine) {
            // Waits for the engine's next frame by its frame count: a task
            // started in a Start is stepped again in the same frame's tick.
            const int64_t placedIn = engine->Time().frameCount;
            co_await WaitUntil([engine, placedIn] { return engine->Time().frameCount > placedIn; });
        }
    }
}

}  // namespace cove

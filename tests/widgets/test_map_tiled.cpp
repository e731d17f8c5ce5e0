/*
 * Checks how a tile's cell is read from its sprite name and how MapTiled turns a list of sprites
 * into child nodes spread over frames. The map tests add the component first and fill m_Sprites
 * before the first engine step, which is when building starts; BuildFrom starts it directly.
 * Progress is then read through GetPer and compared with the children, m_Tick and m_List.
 */
#include <gtest/gtest.h>

#include "base/format.h"
#include "engine/engine.h"
#include "engine/scene_2d.h"
#include "tests/support/test_support.h"
#include "widgets/map_tiled.h"

namespace cove {
namespace {

// The static makes all tiles share one texture, so a map of 1200 sprites needs a single 64-byte
// sheet: 4 x 4 pixels of four bytes.
std::shared_ptr<Texture> Sheet() {
    static auto texture = std::make_shared<Texture>("sheet", 4, 4, std::vector<uint8_t>(4 * 4 * 4));
    return texture;
}

std::shared_ptr<Sprite> Tile(const std::string& name) {
    return std::make_shared<Sprite>(name, Sheet(), Rect{0, 0, 4, 4});
}

TEST(TileInfo, TheCellComesFromTheName) {
    struct Case {
        const char* name;
        std::optional<std::pair<int, int>> cell;
    };
    // The cell is the text between the first two "_", split at "x". For "a_bxc_1x2" that text is
    // "bxc", whose pieces are not numbers and give 0, 0; for "map_1x2x3" the third piece is
    // ignored. A piece that fails gives 0 for itself alone, while a missing "x" gives no cell.
    const Case cases[] = {
        {"map_12x7", std::pair{12, 7}},
        {"sea_3x5", std::pair{3, 5}},
        {"a_bxc_1x2", std::pair{0, 0}},  // the text between the first two "_"
        {"a_b_1x2", std::nullopt},       // "b" has no "x"
        {"big_-3x+4", std::pair{-3, 4}},
        {"big_12x7_extra", std::pair{12, 7}},     // up to the second "_"
        {"odd_axb", std::pair{0, 0}},             // pieces that do not parse
        {"wide_99999999999x1", std::pair{0, 1}},  // outside 32 bits
        {"map_1x2x3", std::pair{1, 2}},
        {"map_x", std::pair{0, 0}},
        {"map_12", std::nullopt},   // no "x": left out
        {"map12x7", std::nullopt},  // no "_"
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto tile = TileInfo::FromName(c.name);
        // Must stop the test on a mismatch: the lines below dereference c.cell after testing only
        // tile.
        ASSERT_EQ(c.cell.has_value(), tile.has_value()) << c.name;
        if (!tile) continue;
        EXPECT_EQ(c.cell->first, tile->m_X) << c.name;
        EXPECT_EQ(c.cell->second, tile->m_Y) << c.name;
    }
}

TEST(MapTiled, TilesLandOnTheGridUnderTheMap) {
    Engine engine;
    test::ConsoleCapture console;
    Node* mapNode = engine.CreateNode("map");
    auto* map = mapNode->AddComponent<MapTiled>();
    map->m_Width = 40;
    map->m_Height = 64;
    map->m_Sprites = {Tile("map_12x7"), Tile("map_12"), Tile("sea_3x5")};
    engine.Step(0.016);
    ASSERT_EQ(2, map->m_Count) << "the image without a cell is left out";
    EXPECT_EQ(1u, console.Messages(ConsoleMessageType::Warning).size());
    Node* tile = mapNode->FindChild("map_12x7_12x7");
    ASSERT_TRUE(tile);
    // The factors are 12/128 and 7/128, the cell over 128, so the tile sits at (3.75, -3.5). Y is
    // negated because rows run downwards.
    EXPECT_FLOAT_EQ(0.09375f * 40, tile->localPosition().x);
    EXPECT_FLOAT_EQ(-0.0546875f * 64, tile->localPosition().y);
    EXPECT_EQ(0, tile->localPosition().z);
    EXPECT_FLOAT_EQ(1.1363636f, tile->localScale().x);
    EXPECT_FLOAT_EQ(1.1363636f, tile->localScale().y);
    EXPECT_EQ(1, tile->localScale().z);
    auto* sr = tile->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(sr);
    EXPECT_EQ("map_12x7", sr->sprite->name());
    EXPECT_TRUE(mapNode->FindChild("sea_3x5_3x5")) << "named image name, then _XxY";
    EXPECT_EQ(1, map->GetPer());
}

TEST(MapTiled, ThousandsOfTilesLoad500AFrame) {
    Engine engine;
    test::ConsoleCapture console;
    auto* map = engine.CreateNode("map")->AddComponent<MapTiled>();
    // Fills rows of 40: index 41 becomes "t_1x1", which the checks on m_List[41] rely on to show
    // that list order is kept.
    for (int i = 0; i < 1200; ++i) map->m_Sprites.push_back(Tile(Format("t_{0}x{1}", i % 40, i / 40)));
    // The first sample is taken before any step, so both lists hold five values for four frames.
    std::vector<float> progress{map->GetPer()};
    std::vector<size_t> children{map->node()->ChildCount()};
    for (int frame = 0; frame < 4; ++frame) {
        engine.Step(0.016);
        progress.push_back(map->GetPer());
        children.push_back(map->node()->ChildCount());
    }
    // Two full batches of 500 leave 200 for the third frame; the fourth must add nothing and leave
    // progress at 1.
    EXPECT_EQ((std::vector<float>{0, 500.f / 1200, 1000.f / 1200, 1, 1}), progress);
    EXPECT_EQ((std::vector<size_t>{0, 500, 1000, 1200, 1200}), children);
    EXPECT_EQ(1200, map->m_Tick);
    EXPECT_EQ(1200u, map->m_List.size());
    EXPECT_EQ(1, map->m_List[41].m_X);
    EXPECT_EQ(1, map->m_List[41].m_Y);
}

TEST(MapTiled, AMapWithoutTilesReportsDone) {
    Engine engine;
    test::ConsoleCapture console;
    auto* map = engine.CreateNode("map")->AddComponent<MapTiled>();
    // An empty map reads 0 until it is built, then 1, so whoever waits for progress to reach 1 is
    // not left waiting when there are no tiles.
    EXPECT_EQ(0, map->GetPer()) << "not started";
    map->BuildFrom({});
    EXPECT_EQ(1, map->GetPer());
}

}  // namespace
}  // namespace cove

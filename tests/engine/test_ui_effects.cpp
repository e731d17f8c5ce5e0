// Mesh effects on UI graphics: shadows and outlines copy the mesh underneath.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "engine/vertex_helper.h"

namespace cove {
namespace {

// Each test gets its own engine and one white, half-transparent 10 by 10 image, whose lower left
// corner is the pivot. Effects are added to the node by the tests themselves.
struct UiEffectsTest : ::testing::Test {
    Engine engine;
    Graphic* graphic = nullptr;
    void SetUp() override {
        Node* n = engine.CreateNode("box");
        auto* rt = n->AddComponent<RectTransform>();
        rt->pivot = {0, 0};
        rt->sizeDelta = {10, 10};
        graphic = n->AddComponent<Image>();
        graphic->color = {1, 1, 1, 0.5f};
    }
    // Builds the mesh afresh on each call, so a changed effect setting shows in the next stream.
    // The plain image yields 6 vertices, two triangles.
    std::vector<UIVertex> Stream() {
        VertexHelper vh;
        graphic->BuildMesh(vh);
        return vh.GetUIVertexStream();
    }
};

TEST_F(UiEffectsTest, AShadowIsAnOffsetCopyDrawnFirst) {
    auto* shadow = graphic->node()->AddComponent<Shadow>();
    shadow->effectDistance = {2, -3};
    std::vector<UIVertex> s = Stream();
    ASSERT_EQ(12u, s.size());
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s[i + 6].position.x + 2, s[i].position.x);
        EXPECT_EQ(s[i + 6].position.y - 3, s[i].position.y);
        // 0.5 times 0.5 is 0.25, and 0.25 * 255 = 63.75 rounds to 64.
        EXPECT_EQ((Color32{0, 0, 0, 64}), s[i].color);  // the shadow's half alpha times the graphic's
        EXPECT_EQ((Color32{255, 255, 255, 128}), s[i + 6].color);
    }
    shadow->useGraphicAlpha = false;
    // With the graphic's alpha left out, the shadow's own half remains: 127.5 rounds to 128.
    EXPECT_EQ(128, Stream()[0].color.a);
}

TEST_F(UiEffectsTest, AnOutlineCopiesTowardsEachCorner) {
    graphic->node()->AddComponent<Outline>()->effectDistance = {1, 1};
    std::vector<UIVertex> s = Stream();
    // Four copies and the original make 5 * 6 = 30, with the original last, from index 24.
    ASSERT_EQ(30u, s.size());
    const Vec2 offsets[] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (size_t copy = 0; copy < 4; ++copy)
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(s[24 + i].position.x + offsets[copy].x, s[copy * 6 + i].position.x);
            EXPECT_EQ(s[24 + i].position.y + offsets[copy].y, s[copy * 6 + i].position.y);
        }
}

TEST_F(UiEffectsTest, EffectsStackInComponentOrderAndADisabledOneIsSkipped) {
    graphic->node()->AddComponent<Shadow>();
    auto* outline = graphic->node()->AddComponent<Outline>();
    // The outline copies what the shadow has already doubled: 6 becomes 12, then 60.
    EXPECT_EQ(6u * 2 * 5, Stream().size());
    outline->SetEnabled(false);
    EXPECT_EQ(12u, Stream().size());
}

}  // namespace
}  // namespace cove

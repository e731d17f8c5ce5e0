#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_2d.h"
#include "engine/scene_loader.h"
#include "engine/tween.h"

namespace cove {
namespace {

TEST(Scene2D, TemplatesSetRenderersAndCollidersAndCopiesKeepThem) {
    LoadError error;
    auto root = SceneLoader::ParseTemplate(R"({ "root": { "name": "Tile", "components": [
        { "type": "SpriteRenderer", "fields": { "color": [1, 0, 0, 0.5], "sortingOrder": 3, "flipX": true } },
        { "type": "BoxCollider2D", "fields": { "size": [2, 1], "offset": [0, 0.5], "isTrigger": true } },
        { "type": "PolygonCollider2D", "fields": { "points": [0, 0, 1, 0, 0, 1] } } ] } })",
                                           "Tile.prefab", &error);
    ASSERT_TRUE(root) << error.message;
    Engine engine;
    Node* tile = engine.Instantiate(*root);
    auto* sr = tile->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(sr);
    EXPECT_EQ(sr->color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(sr->sortingOrder(), 3);
    EXPECT_TRUE(sr->flipX);
    auto* box = tile->GetComponent<BoxCollider2D>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size, (Vec2{2, 1}));
    EXPECT_EQ(box->offset, (Vec2{0, 0.5f}));
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(tile->GetComponent<Collider2D>(), box) << "the first 2D collider of any kind";
    auto* poly = tile->GetComponent<PolygonCollider2D>();
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->points, (std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(tile->GetComponents<Collider2D>().size(), 2u);
}

TEST(Scene2D, SpriteRendererColoursTweenAndDieWithTheirRenderer) {
    Engine engine;
    auto* sr = engine.CreateNode("s")->AddComponent<SpriteRenderer>();
    Tweens::Fade(sr, 0, 0.2)->SetEase(Ease::Linear);
    engine.Step(0.1);
    EXPECT_NEAR(sr->color.a, 0.5f, 1e-5);
    Tweens::Color(sr, {0, 0, 1, 1}, 0.1)->SetEase(Ease::Linear);
    EXPECT_EQ(Tweens::Kill(sr), 2);
    engine.Step(0.1);
    EXPECT_NEAR(sr->color.a, 0.5f, 1e-5) << "killed where it was";
}

}  // namespace
}  // namespace cove

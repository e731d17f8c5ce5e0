#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"
#include "startup/game.h"
#include "widgets/ex_transform.h"

namespace cove {
namespace {

TEST(ExTransformScaleSuit, CoversTheUiResolutionAtThePicturesAspect) {
    struct Case {
        const char* what;
        Vec2 resolution;
        int x, y;
        Vec2 size;
    };
    const Case cases[] = {
        {"picture narrower than the screen: full width", {720, 1600}, 1080, 1920, {900, 1600}},
        {"picture wider than the screen: full height", {720, 1600}, 2048, 1024, {3200, 1600}},
        {"same aspect", {720, 1280}, 1080, 1920, {720, 1280}},
        {"rounded up", {720, 1280}, 1000, 1001, {1279, 1280}},
        {"wide screen", {1600, 720}, 1080, 1920, {1600, 2845}},
    };
    Engine engine;
    Game::Release();
    for (const auto& c : cases) {
        Game::Instance()->Resolution = c.resolution;
        auto* rt = engine.CreateNode("bg")->AddComponent<RectTransform>();
        Ex_Transform::SetRTScaleSuit(rt, c.x, c.y);
        EXPECT_EQ(c.size, rt->sizeDelta) << c.what;
    }
    Game::Instance()->Resolution = {720, 1280};
    auto* rt = engine.CreateNode("bg")->AddComponent<RectTransform>();
    rt->sizeDelta = {5, 5};
    Ex_Transform::SetRTScaleSuit(rt, 0, 10);  // no aspect: left alone
    Ex_Transform::SetRTScaleSuit(nullptr, 1, 1);
    EXPECT_EQ((Vec2{5, 5}), rt->sizeDelta);
    Game::Release();
}

}  // namespace
}  // namespace cove

#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.h"
#include "engine/scene_2d.h"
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
    Ex_Transform::SetRTScaleSuit(static_cast<RectTransform*>(nullptr), 1, 1);
    Ex_Transform::SetRTScaleSuit(static_cast<Node*>(nullptr), 1, 1);
    EXPECT_EQ((Vec2{5, 5}), rt->sizeDelta);
    Game::Release();
}

void ExpectNear(Vec3 expected, Vec3 actual, const std::string& what) {
    EXPECT_NEAR(expected.x, actual.x, 1e-3f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-3f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-3f) << what;
}

using T = Ex_Transform;

TEST(ExTransformAccessors, EachSetterChangesOnlyItsPartsUnderARotatedAndScaledParent) {
    // The parent at (10, 0, 0), turned 90 degrees about z and scaled by 2:
    // local (x, y) lands at (10 - 2y, 2x) in the world.
    Engine engine;
    Node* parent = engine.CreateNode("parent");
    parent->SetPosition({10, 0, 0});
    parent->SetEulerAngles({0, 0, 90});
    parent->SetLocalScale({2, 2, 2});
    Node* child = engine.CreateNode("child", parent);

    struct Case {
        const char* what;
        std::function<void(Node*)> act;
        Vec3 world, local;
    };
    const Case positions[] = {
        {"nothing", [](Node*) {}, {10, 2, 0}, {1, 0, 0}},
        {"SetPositionX", [](Node* n) { T::SetPositionX(n, 20); }, {20, 2, 0}, {1, -5, 0}},
        {"SetPositionY", [](Node* n) { T::SetPositionY(n, -4); }, {10, -4, 0}, {-2, 0, 0}},
        {"SetPositionZ", [](Node* n) { T::SetPositionZ(n, 6); }, {10, 2, 6}, {1, 0, 3}},
        {"SetPositionXY", [](Node* n) { T::SetPositionXY(n, 12, 4); }, {12, 4, 0}, {2, -1, 0}},
        {"SetPosition", [](Node* n) { T::SetPosition(n, 10, 0, 2); }, {10, 0, 2}, {0, 0, 1}},
        {"SetLocalPositionX", [](Node* n) { T::SetLocalPositionX(n, 2); }, {10, 4, 0}, {2, 0, 0}},
        {"SetLocalPositionY", [](Node* n) { T::SetLocalPositionY(n, 3); }, {4, 2, 0}, {1, 3, 0}},
        {"SetLocalPositionZ", [](Node* n) { T::SetLocalPositionZ(n, 1); }, {10, 2, 2}, {1, 0, 1}},
        {"SetLocalPositionXY", [](Node* n) { T::SetLocalPositionXY(n, 0, 0); }, {10, 0, 0}, {0, 0, 0}},
        {"SetLocalPosition", [](Node* n) { T::SetLocalPosition(n, 0, 1, 0); }, {8, 0, 0}, {0, 1, 0}},
        {"SetLocalScaleX keeps the position",
         [](Node* n) { T::SetLocalScaleX(n, 3); },
         {10, 2, 0},
         {1, 0, 0}},
    };
    for (const Case& c : positions) {
        T::ResetTrans(child);
        T::SetLocalPosition(child, 1, 0, 0);
        c.act(child);
        ExpectNear(c.world, T::GetPosition(child), std::string(c.what) + ": world");
        ExpectNear(c.local, T::GetLocalPosition(child), std::string(c.what) + ": local");
    }

    const Case turns[] = {
        {"SetAnglesZ", [](Node* n) { T::SetAnglesZ(n, 120); }, {0, 0, 120}, {0, 0, 30}},
        {"SetLocalAnglesZ", [](Node* n) { T::SetLocalAnglesZ(n, 45); }, {0, 0, 135}, {0, 0, 45}},
        {"SetLocalRotateZ", [](Node* n) { T::SetLocalRotateZ(n, 10); }, {0, 0, 100}, {0, 0, 10}},
        {"SetAngles", [](Node* n) { T::SetAngles(n, 0, 0, 90); }, {0, 0, 90}, {0, 0, 0}},
        // The parent turns the child's x axis onto y.
        {"SetLocalAnglesX", [](Node* n) { T::SetLocalAnglesX(n, 30); }, {0, 30, 90}, {30, 0, 0}},
        {"SetLocalRotate", [](Node* n) { T::SetLocalRotate(n, 0, 0, 270); }, {0, 0, 0}, {0, 0, 270}},
    };
    for (const Case& c : turns) {
        T::ResetTrans(child);
        c.act(child);
        ExpectNear(c.world, T::GetAngles(child), std::string(c.what) + ": world angles");
        ExpectNear(c.local, T::GetLocalAngles(child), std::string(c.what) + ": local angles");
    }

    T::SetLocalScale(child, 1, 2, 3);
    T::SetLocalScaleY(child, 5);
    T::SetLocalScaleZ(child, 6);
    EXPECT_EQ((Vec3{1, 5, 6}), T::GetLocalScale(child));
    T::ResetTrans(child);
    EXPECT_EQ(Vec3{}, T::GetLocalPosition(child));
    EXPECT_EQ(Vec3::One(), T::GetLocalScale(child));
    ExpectNear({}, T::GetLocalAngles(child), "reset angles");
}

TEST(ExTransformAccessors, MissingNodesGiveZerosAndSettersDoNothing) {
    EXPECT_EQ(Vec3{}, T::GetPosition(nullptr));
    EXPECT_EQ(Vec3{}, T::GetLocalPosition(nullptr));
    EXPECT_EQ(Vec3{}, T::GetLocalScale(nullptr));
    EXPECT_EQ(Vec3{}, T::GetLocalAngles(nullptr));
    EXPECT_EQ(Vec3{}, T::GetAngles(nullptr));
    EXPECT_EQ(Vec2{}, T::GetRTSize(nullptr));
    EXPECT_EQ(Rect{}, T::GetRTRect(nullptr));
    T::SetPositionXY(nullptr, 1, 2);
    T::SetLocalRotateX(nullptr, 1);
    T::SetLocalScaleX(nullptr, 1);
    T::ResetTrans(nullptr);
    T::SetRTSize(nullptr, 1, 1);
    EXPECT_EQ(nullptr, T::GetParent(nullptr, 1));
    EXPECT_EQ(nullptr, T::FindChildByName(nullptr, "x"));
    EXPECT_FALSE(T::DOLocalMove(nullptr, {}, {1, 1, 1}, 1, true));
}

class ExTransformHierarchy : public ::testing::Test {
protected:
    // root / a / (a1 / deep, a2) ; root / b / deep
    void SetUp() override {
        root = engine.CreateNode("root");
        a = engine.CreateNode("a", root);
        a1 = engine.CreateNode("a1", a);
        deepA = engine.CreateNode("deep", a1);
        a2 = engine.CreateNode("a2", a);
        b = engine.CreateNode("b", root);
        deepB = engine.CreateNode("deep", b);
    }
    Engine engine;
    Node *root, *a, *a1, *deepA, *a2, *b, *deepB;
};

TEST_F(ExTransformHierarchy, WalksDownInPreOrderAndUpToTheTop) {
    EXPECT_EQ(deepA, T::FindChildByName(root, "deep")) << "depth first, in child order";
    EXPECT_EQ(nullptr, T::FindChildByName(root, "root")) << "the node itself is not tested";
    std::vector<std::string> seen;
    T::ForeachChildren(root, [&](Node* n) { seen.push_back(n->name()); });
    EXPECT_EQ((std::vector<std::string>{"root", "a", "a1", "deep", "a2", "b", "deep"}), seen);

    struct Up {
        Node* from;
        int level;
        Node* expected;
    };
    const Up ups[] = {{deepA, 1, a1},   {deepA, 0, a1}, {deepA, 2, a},     {deepA, 3, root},
                      {deepA, 9, root}, {a, 3, root},   {root, 1, nullptr}};
    for (const Up& u : ups)
        EXPECT_EQ(u.expected, T::GetParent(u.from, u.level)) << u.from->name() << " " << u.level;
    EXPECT_EQ(a, T::GetParentByName(deepA, "a"));
    EXPECT_EQ(nullptr, T::GetParentByName(a, "a")) << "ancestors only";
    a->AddComponent<SpriteRenderer>();
    deepA->AddComponent<SpriteRenderer>();
    EXPECT_EQ(a, T::GetParentByType(deepA, "SpriteRenderer"));
    EXPECT_EQ(a, T::GetParentByType(deepA, "Renderer")) << "a subclass counts";
    EXPECT_EQ(nullptr, T::GetParentByType(deepA, "NoSuchType"));
    EXPECT_EQ((std::vector<Node*>{a1, a, root}), T::Ancestors(deepA));
    EXPECT_EQ(deepA->GetComponent<SpriteRenderer>(), T::FindChildComponent(a, "a1/deep", "SpriteRenderer"));
    EXPECT_EQ(nullptr, T::FindChildComponent(a, "a1/nope", "SpriteRenderer"));
}

TEST_F(ExTransformHierarchy, ForeachChildrenSkipsChildrenThatTheCallbackDestroyed) {
    std::vector<std::string> seen;
    T::ForeachChildren(root, [&](Node* n) {
        seen.push_back(n->name());
        if (n == a) engine.DestroyImmediate(a2);
    });
    EXPECT_EQ((std::vector<std::string>{"root", "a", "a1", "deep", "b", "deep"}), seen);
}

TEST_F(ExTransformHierarchy, ZFromYNamesByNumberCollidersAndDestroyingChildren) {
    a->SetPosition({0, 3, 0});
    a1->SetLocalPosition({0, 2, 0});
    T::SetChildZByY(a, false);
    EXPECT_EQ(0, a->position().z) << "without itself";
    EXPECT_EQ(5, a1->position().z) << "world y of a1 is 5";
    T::SetChildZByYLocal(root, true);
    EXPECT_EQ(3, a->localPosition().z);
    EXPECT_EQ(2, a1->localPosition().z);

    T::SetChildNameByNum(a);
    EXPECT_EQ("1", a1->name());
    EXPECT_EQ("2", a2->name());

    auto* on = a1->AddComponent<BoxCollider2D>();
    auto* hidden = b->AddComponent<BoxCollider2D>();
    b->SetActive(false);
    T::SetCollider2DEnable(root, true);
    EXPECT_FALSE(on->enabled());
    EXPECT_TRUE(hidden->enabled()) << "only colliders on active nodes";

    T::DestroyChildren(a, false);
    EXPECT_EQ(0u, a->ChildCount()) << "moved out at once";
    EXPECT_TRUE(a1->PendingDestroy());
    T::DestroyChildren(b, true);
    EXPECT_EQ(0u, b->ChildCount());
    engine.Step(0.1);
    EXPECT_EQ(nullptr, engine.FindNode("1", true));
}

TEST(ExTransformRect, SizesPositionsAndPivotsOfTheRectangle) {
    Engine engine;
    Node* n = engine.CreateNode("r");
    auto* rt = n->AddComponent<RectTransform>();
    T::SetRTSize(n, 40, 30);
    EXPECT_EQ((Vec2{40, 30}), T::GetRTSize(n));
    T::SetRTSizeW(n, 50);
    T::SetRTSizeH(n, 20);
    EXPECT_EQ((Vec2{50, 20}), T::GetRTSize(n));
    T::SetRTPosition(n, 1, 2);
    T::SetRTPositionY(n, 7);
    EXPECT_EQ((Vec2{1, 7}), rt->anchoredPosition);
    T::SetRTPivot(n, 0, 1);
    EXPECT_EQ((Vec2{0, 1}), rt->pivot);
    EXPECT_EQ((Rect{0, -20, 50, 20}), T::GetRTRect(n));
    EXPECT_EQ(rt, T::GetRT(n));
    Node* plain = engine.CreateNode("plain");
    T::SetRTSize(plain, 1, 1);
    EXPECT_EQ(nullptr, T::GetRT(plain));
    EXPECT_EQ(Vec2{}, T::GetRTSize(plain));
}

}  // namespace
}  // namespace cove

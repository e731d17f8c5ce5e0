#include <gtest/gtest.h>

#include "engine/engine.h"

namespace cove {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Transform, EulerAnglesRoundTripThroughQuaternions) {
    const Vec3 cases[] = {{0, 0, 0},    {30, 0, 0},     {0, 45, 0},    {0, 0, 90},
                          {10, 20, 30}, {80, 200, 350}, {300, 10, 170}};
    for (Vec3 e : cases) {
        Quat q = Quat::FromEuler(e);
        EXPECT_TRUE(SameRotation(Quat::FromEuler(q.ToEuler()), q)) << e.x << "," << e.y << "," << e.z;
    }
    // Z is applied first, then X, then Y: (0,90,0) after (90,0,0) is not the same as the reverse.
    Vec3 v = Quat::FromEuler({90, 90, 0}) * Vec3{0, 0, 1};
    ExpectNear(v, Quat::AngleAxis(90, {0, 1, 0}) * (Quat::AngleAxis(90, {1, 0, 0}) * Vec3{0, 0, 1}));
}

TEST(Transform, WorldValuesComposeThroughParents) {
    Engine engine;
    Node* parent = engine.CreateNode("parent");
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalEulerAngles({0, 0, 90});
    parent->SetLocalScale({2, 2, 2});
    Node* child = engine.CreateNode("child", parent);
    child->SetLocalPosition({1, 0, 0});

    // (1,0,0) scaled by 2 -> (2,0,0), turned 90 degrees about Z -> (0,2,0), moved by (10,0,0).
    ExpectNear(child->position(), {10, 2, 0});
    EXPECT_TRUE(SameRotation(child->rotation(), Quat::FromEuler({0, 0, 90})));
    ExpectNear(child->lossyScale(), {2, 2, 2});
}

struct ParentCase {
    const char* name;
    Vec3 position, euler, scale;
};

class TransformRoundTrip : public ::testing::TestWithParam<ParentCase> {};

TEST_P(TransformRoundTrip, SettingWorldValuesLandsTheNodeWhereAsked) {
    const ParentCase& p = GetParam();
    Engine engine;
    Node* grand = engine.CreateNode("grand");
    grand->SetLocalPosition({-3, 4, 1});
    grand->SetLocalEulerAngles({0, 30, 0});
    Node* parent = engine.CreateNode("parent", grand);
    parent->SetLocalPosition(p.position);
    parent->SetLocalEulerAngles(p.euler);
    parent->SetLocalScale(p.scale);
    Node* child = engine.CreateNode("child", parent);

    const Vec3 wantPos{5, -2, 7};
    const Quat wantRot = Quat::FromEuler({15, 60, -20});
    child->SetPosition(wantPos);
    child->SetRotation(wantRot);
    ExpectNear(child->position(), wantPos);
    EXPECT_TRUE(SameRotation(child->rotation(), wantRot));

    // The local values reproduce the world values through the parents.
    Vec3 local = child->localPosition();
    ExpectNear(parent->TransformPoint(local), wantPos);
    ExpectNear(child->InverseTransformPoint(child->TransformPoint({1, 2, 3})), {1, 2, 3});
}

INSTANTIATE_TEST_SUITE_P(Parents, TransformRoundTrip,
                         ::testing::Values(ParentCase{"identity", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                                           ParentCase{"rotated", {1, 2, 3}, {10, 70, 45}, {1, 1, 1}},
                                           ParentCase{"scaled", {1, 0, 0}, {0, 0, 0}, {2, 0.5f, 3}},
                                           ParentCase{
                                               "rotatedAndScaled", {-4, 1, 2}, {35, 120, 10}, {3, 3, 3}},
                                           ParentCase{"mirrored", {0, 1, 0}, {0, 0, 45}, {-1, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transform, ReparentingKeepsWorldPlacementOrLocalValuesAsAsked) {
    Engine engine;
    Node* a = engine.CreateNode("a");
    a->SetLocalPosition({5, 0, 0});
    a->SetLocalScale({2, 2, 2});
    Node* b = engine.CreateNode("b");
    b->SetLocalPosition({0, 3, 0});
    b->SetLocalEulerAngles({0, 0, 45});
    Node* n = engine.CreateNode("n", a);
    n->SetLocalPosition({1, 1, 0});
    n->SetLocalScale({1, 1, 1});
    Vec3 world = n->position();

    ASSERT_TRUE(n->SetParent(b, true));
    ExpectNear(n->position(), world);
    ExpectNear(n->lossyScale(), {2, 2, 2});

    ASSERT_TRUE(n->SetParent(a, false));
    ExpectNear(n->localPosition(), b->InverseTransformPoint(world));
    EXPECT_EQ(n->parent(), a);
}

TEST(Transform, HierarchyRefusesCyclesAndKeepsSiblingOrder) {
    Engine engine;
    Node* root = engine.CreateNode("root");
    Node* x = engine.CreateNode("x", root);
    Node* y = engine.CreateNode("y", root);
    Node* z = engine.CreateNode("z", root);
    Node* deep = engine.CreateNode("deep", x);

    EXPECT_FALSE(root->SetParent(deep));
    EXPECT_EQ(root->parent(), nullptr);

    EXPECT_EQ(y->SiblingIndex(), 1);
    z->SetAsFirstSibling();
    EXPECT_EQ(root->Child(0), z);
    EXPECT_EQ(root->Child(1), x);
    x->SetSiblingIndex(99);
    EXPECT_EQ(root->Child(2), x);

    EXPECT_EQ(root->Find("x/deep"), deep);
    EXPECT_EQ(root->Find("x//deep/"), deep);
    EXPECT_EQ(root->Find("x/none"), nullptr);
    EXPECT_EQ(root->Find(""), nullptr);
    EXPECT_EQ(deep->Path(), "root/x/deep");
    EXPECT_EQ(engine.FindNode("root/x/deep"), deep);
    EXPECT_EQ(engine.FindNode("deep"), deep);
}

}  // namespace
}  // namespace cove

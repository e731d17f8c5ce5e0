// Colliders and the geometric queries over them, under rotated and scaled
// parents.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/physics_2d.h"
#include "engine/scene_loader.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"

namespace cove {
namespace {

// The tolerance applies to each axis separately, not to the distance between the points.
void ExpectNear(Vec3 expected, Vec3 actual, const char* what, float tolerance = 1e-4f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

class Physics3D : public ::testing::Test {
protected:
    // A unit box under a parent at (0, 0, 10) turned 90 degrees about y and
    // scaled (2, 1, 4): the scale applies along the box's own axes, so its
    // z (4) lies along world x and its x (2) along world z: x -2..2, y
    // -0.5..0.5, z 9..11.
    void SetUp() override {
        parent = engine.CreateNode("parent");
        parent->SetPosition({0, 0, 10});
        parent->SetEulerAngles({0, 90, 0});
        parent->SetLocalScale({2, 1, 4});
        box = engine.CreateNode("box", parent)->AddComponent<BoxCollider>();
    }
    // The engine owns the nodes and components, so the two pointers below are borrowed and live as
    // long as it does.
    Engine engine;
    Node* parent = nullptr;
    BoxCollider* box = nullptr;
};

TEST_F(Physics3D, RaysMeetABoxWhereItsParentsPutItWithTheNearFacesNormal) {
    struct Case {
        const char* what;
        Ray ray;
        float maxDistance;
        // Empty means that the ray must miss.
        std::optional<float> distance;
        Vec3 normal;
    };
    // Distances are in world units whatever the direction's length: (0, 0, 5) still meets the face
    // at z 9 after 9. Falling from y 5 onto the top at y 0.5 gives 4.5. A ray starting inside
    // reports distance 0 and a normal facing back along the ray, while one without a direction
    // hits nothing.
    const Case cases[] = {
        {"along z onto the face at z 9", {{0, 0, 0}, {0, 0, 1}}, kInfiniteDistance, 9, {0, 0, -1}},
        {"direction not of unit length", {{0, 0, 0}, {0, 0, 5}}, kInfiniteDistance, 9, {0, 0, -1}},
        {"along x onto the face at x -2", {{-10, 0, 10}, {1, 0, 0}}, kInfiniteDistance, 8, {-1, 0, 0}},
        {"x 1.9 is inside the stretched box",
         {{1.9f, 5, 10}, {0, -1, 0}},
         kInfiniteDistance,
         4.5f,
         {0, 1, 0}},
        {"x 2.1 is past it", {{2.1f, 5, 10}, {0, -1, 0}}, kInfiniteDistance, std::nullopt, {}},
        {"pointing away", {{0, 0, 0}, {0, 0, -1}}, kInfiniteDistance, std::nullopt, {}},
        {"shorter than the distance", {{0, 0, 0}, {0, 0, 1}}, 8.5f, std::nullopt, {}},
        {"from inside: at once", {{0, 0, 10}, {1, 0, 0}}, kInfiniteDistance, 0, {-1, 0, 0}},
        {"zero direction", {{0, 0, 0}, {0, 0, 0}}, kInfiniteDistance, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        auto hit = Physics::Raycast(engine, c.ray, c.maxDistance);
        // A disagreement ends the test here, so below this line both sides either have a hit or
        // have none, and the skip for misses is enough to protect the dereferences.
        ASSERT_EQ(c.distance.has_value(), hit.has_value()) << c.what;
        if (!hit) continue;
        EXPECT_EQ(hit->collider, box) << c.what;
        EXPECT_NEAR(*c.distance, hit->distance, 1e-4f) << c.what;
        ExpectNear(c.normal, hit->normal, c.what);
        ExpectNear(c.ray.GetPoint(*c.distance), hit->point, c.what);
    }
    // World bounds are aligned to the world axes. A quarter turn only swaps the box's x and z
    // extents, so the bounds fit it exactly.
    ExpectNear({-2, -0.5f, 9}, box->bounds().min(), "bounds min");
    ExpectNear({2, 0.5f, 11}, box->bounds().max(), "bounds max");
}

TEST_F(Physics3D, TheNearestColliderWinsAndMasksDisabledAndInactiveOnesAreSkipped) {
    Node* ball = engine.CreateNode("ball");
    ball->SetPosition({0, 0, 5});
    auto* sphere = ball->AddComponent<SphereCollider>();
    sphere->radius = 1;
    ball->SetLocalScale({1, 3, 1});  // the radius grows with the largest scale: 3
    Ray ray{{0, 0, 0}, {0, 0, 1}};

    // The sphere's near side is at z 5 - 3 = 2 and the box's at z 9, and the list is ordered
    // nearest first.
    auto all = Physics::RaycastAll(engine, ray);
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(sphere, all[0].collider);
    EXPECT_NEAR(2, all[0].distance, 1e-4f);
    EXPECT_EQ(box, all[1].collider);

    // A mask has one bit per layer: ~(1 << 8) admits all layers but 8, and 1 << 8 admits that
    // layer alone.
    ball->SetLayer(8);
    EXPECT_EQ(box, Physics::Raycast(engine, ray, kInfiniteDistance, ~(1 << 8))->collider)
        << "layer 8 masked out";
    EXPECT_EQ(sphere, Physics::Raycast(engine, ray, kInfiniteDistance, 1 << 8)->collider);
    sphere->SetEnabled(false);
    EXPECT_EQ(box, Physics::Raycast(engine, ray)->collider) << "disabled";
    // The box sits on a child, so switching off its parent is enough to hide it. The sphere is
    // still disabled, which leaves nothing to hit.
    parent->SetActive(false);
    EXPECT_FALSE(Physics::Raycast(engine, ray)) << "inactive";
}

TEST_F(Physics3D, PointAndSphereOverlapsFollowTheTurnedShape) {
    struct Case {
        Vec3 point;
        bool inside;
    };
    // The half extents are 2 in x, 0.5 in y and 1 in z around (0, 0, 10). The points lie 0.1 to
    // either side of the faces, so an unturned box or a swapped scale would fail.
    const Case points[] = {{{1.9f, 0, 10}, true},
                           {{0, 0, 10.9f}, true},
                           {{0, 0, 11.1f}, false},
                           {{2.1f, 0, 10}, false},
                           {{0, 0.6f, 10}, false}};
    for (const Case& c : points)
        EXPECT_EQ(c.inside, Physics::OverlapPoint(engine, c.point).size() == 1)
            << c.point.x << "," << c.point.y << "," << c.point.z;
    // The nearest face is at z 11, exactly 1 from the sphere's centre, so the two radii fall just
    // beyond and just short of it.
    EXPECT_EQ(1u, Physics::OverlapSphere(engine, {0, 0, 12}, 1.01f).size());
    EXPECT_EQ(0u, Physics::OverlapSphere(engine, {0, 0, 12}, 0.99f).size());
    // The second vector holds half sizes: 2.4 - 0.5 = 1.9 lies inside the face at x 2, while 2.6 -
    // 0.5 = 2.1 lies past it.
    EXPECT_EQ(1u, Physics::OverlapBounds(engine, Bounds{{2.4f, 0, 10}, {0.5f, 0.5f, 0.5f}}).size());
    EXPECT_EQ(0u, Physics::OverlapBounds(engine, Bounds{{2.6f, 0, 10}, {0.5f, 0.5f, 0.5f}}).size());
}

TEST(Colliders3D, TemplatesSetTheirShapes) {
    LoadError error;
    auto root = SceneLoader::ParseTemplate(R"({ "root": { "name": "Crate", "components": [
        { "type": "BoxCollider", "fields": { "center": [0, 1, 0], "size": [2, 2, 2], "isTrigger": true } },
        { "type": "SphereCollider", "fields": { "radius": 3 } } ] } })",
                                           "Crate.prefab", &error);
    ASSERT_TRUE(root) << error.message;
    Engine engine;
    // Parsing yields a template that needs no engine; the live components with the parsed fields
    // appear only on instantiation.
    Node* crate = engine.Instantiate(*root);
    auto* box = crate->GetComponent<BoxCollider>();
    ASSERT_TRUE(box);
    EXPECT_EQ((Vec3{0, 1, 0}), box->center);
    EXPECT_EQ((Vec3{2, 2, 2}), box->size);
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(3, crate->GetComponent<SphereCollider>()->radius);
    // Asking for the base type finds both the box and the sphere.
    EXPECT_EQ(2u, crate->GetComponents<Collider>().size());
}

class Queries2D : public ::testing::Test {
protected:
    Engine engine;
};

TEST_F(Queries2D, PointsMeetRotatedAndScaledBoxesAndConcavePolygons) {
    // A 1 x 1 box turned 45 degrees: a diamond with corners 0.707 from its centre.
    Node* diamondNode = engine.CreateNode("diamond");
    diamondNode->SetEulerAngles({0, 0, 45});
    diamondNode->AddComponent<BoxCollider2D>();
    // An L under a parent scaled by 2 and moved to x 10: cells (0..2, 0..1) and (0..1, 1..2), doubled.
    Node* holder = engine.CreateNode("holder");
    holder->SetPosition({10, 0, 0});
    holder->SetLocalScale({2, 2, 1});
    auto* ell = engine.CreateNode("ell", holder)->AddComponent<PolygonCollider2D>();
    // The outline is concave, with its inner corner at (1, 1), so a test against its bounds or its
    // convex hull would wrongly accept the notch.
    ell->points = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

    struct Case {
        const char* what;
        Vec2 point;
        const char* node;  // nullptr: nothing
    };
    // A point is in the diamond when |x| + |y| is at most about 0.7071: 0.6 passes, 0.45 + 0.45 =
    // 0.9 fails, and 0.3535 twice is just within. For the L, subtract 10 from x and halve both:
    // (13, 1) becomes (1.5, 0.5) in the foot, and (13, 3) becomes (1.5, 1.5) in the notch. Points
    // on the outline count as hits.
    const Case cases[] = {
        {"diamond corner reach", {0.6f, 0}, "diamond"},
        {"box corner of an unturned box is outside the diamond", {0.45f, 0.45f}, nullptr},
        {"diamond edge", {0.3535f, 0.3535f}, "diamond"},
        {"L foot", {13, 1}, "ell"},
        {"L stem", {11, 3}, "ell"},
        {"the notch of the L", {13, 3}, nullptr},
        {"the L's corner vertex", {14, 0}, "ell"},
        {"left of everything", {-5, 0}, nullptr},
    };
    for (const Case& c : cases) {
        Collider2D* hit = Physics2D::OverlapPoint(engine, c.point);
        if (!c.node)
            EXPECT_EQ(nullptr, hit) << c.what;
        else
            EXPECT_TRUE(hit && hit->node()->name() == c.node) << c.what;
    }
    Bounds b = Physics2D::WorldBounds(*ell);
    ExpectNear({10, 0, 0}, b.min(), "L bounds min");
    ExpectNear({14, 4, 0}, b.max(), "L bounds max");
}

TEST_F(Queries2D, RaysFindTheNearestEdgeAndAZeroDirectionPicksTheColliderUnderThePoint) {
    Node* floorNode = engine.CreateNode("floor");
    floorNode->SetPosition({0, -5, 0});
    auto* floor = floorNode->AddComponent<BoxCollider2D>();
    floor->size = {10, 2};  // top edge at y -4
    Node* crateNode = engine.CreateNode("crate");
    crateNode->SetPosition({3, 0, 0});
    crateNode->SetEulerAngles({0, 0, 45});
    auto* crate = crateNode->AddComponent<BoxCollider2D>();
    crate->size = {2, 2};  // a diamond, top corner at (3, 1.414)

    // From y 10 down to the floor's top at y -4 is 14. The crate's left corner is at about x 1.59,
    // so it is out of the way.
    RaycastHit2D down = Physics2D::Raycast(engine, {0, 10}, {0, -1});
    ASSERT_TRUE(down);
    EXPECT_EQ(floor, down.collider);
    EXPECT_NEAR(14, down.distance, 1e-4f);
    EXPECT_NEAR(-4, down.point.y, 1e-4f);
    EXPECT_NEAR(1, down.normal.y, 1e-4f);

    // The direction's length of 3 does not scale the result: the distance is 10 - 1.414, about
    // 8.59. The floor spans x -5 to 5 and so lies under the crate, which is why RaycastAll finds
    // two, and a limit of 5 reaches neither.
    RaycastHit2D onCrate = Physics2D::Raycast(engine, {3, 10}, {0, -3});
    ASSERT_TRUE(onCrate);
    EXPECT_EQ(crate, onCrate.collider) << "the crate's corner is met before the floor";
    EXPECT_NEAR(10 - std::sqrt(2.0f), onCrate.distance, 1e-3f);
    EXPECT_EQ(2u, Physics2D::RaycastAll(engine, {3, 10}, {0, -1}).size());
    EXPECT_FALSE(Physics2D::Raycast(engine, {3, 10}, {0, -1}, 5)) << "too short";
    EXPECT_FALSE(Physics2D::Raycast(engine, {0, 10}, {0, 1})) << "away from everything";

    // Unlike the 3D cast, a zero direction here turns the ray into a point query, which answers
    // with distance 0 and the origin itself as the hit point.
    RaycastHit2D picked = Physics2D::Raycast(engine, {3, 0.5f}, {0, 0});
    ASSERT_TRUE(picked);
    EXPECT_EQ(crate, picked.collider);
    EXPECT_EQ(0, picked.distance);
    EXPECT_EQ((Vec2{3, 0.5f}), picked.point);
    EXPECT_FALSE(Physics2D::Raycast(engine, {0, 0}, {0, 0})) << "nothing under the point";
}

TEST_F(Queries2D, BoxAndCircleOverlapsTakeTheirTurnIntoAccount) {
    auto* a = engine.CreateNode("a")->AddComponent<BoxCollider2D>();  // (-0.5..0.5)^2
    Node* bNode = engine.CreateNode("b");
    bNode->SetPosition({3, 0, 0});
    bNode->AddComponent<BoxCollider2D>();
    struct Case {
        const char* what;
        Vec2 center, size;
        float angle;
        size_t hits;
    };
    // Upright, the first probe's left edge is at 0.75 - 0.1 = 0.65, past a's edge at 0.5; laid
    // flat it reaches 0.25. The length-3 probe covers x 0.25 to 3.25 and so also meets b, which
    // starts at 2.5. On the diagonal, a's corner is about 0.354 away: at -45 degrees the half
    // length of 0.4 reaches it, at 45 the half width of 0.1 does not.
    const Case cases[] = {
        {"an upright probe short of a's edge", {0.75f, 0}, {0.2f, 1}, 0, 0},
        {"laid flat it reaches a", {0.75f, 0}, {0.2f, 1}, 90, 1},
        {"a long flat probe reaches both", {1.75f, 0}, {0.2f, 3}, 90, 2},
        {"turned -45 degrees its long side points at a's corner", {0.75f, 0.75f}, {0.2f, 0.8f}, -45, 1},
        {"turned 45 degrees it lies across the diagonal", {0.75f, 0.75f}, {0.2f, 0.8f}, 45, 0},
        {"touching edges count", {-1, 0}, {1, 1}, 0, 1},
    };
    for (const Case& c : cases) {
        auto hits = Physics2D::OverlapBoxAll(engine, c.center, c.size, c.angle);
        EXPECT_EQ(c.hits, hits.size()) << c.what;
        if (!hits.empty()) {
            EXPECT_EQ(a, hits[0]) << c.what << ": scene order";
        }
    }
    // Neither of these two has edges that cross, so containment has to be tested both ways. The
    // turned probe extends to about 2.32 in x, still short of b at 2.5.
    EXPECT_EQ(1u, Physics2D::OverlapBoxAll(engine, {0, 0}, {0.1f, 0.1f}, 0).size()) << "wholly inside a";
    EXPECT_EQ(1u, Physics2D::OverlapBoxAll(engine, {0, 0}, {4, 4}, 10).size()) << "a wholly inside the probe";
    // The gap from x 1 to a's edge is 0.5. From x 1.5, both boxes are exactly 1 away, so a radius
    // of 1.01 finds the two.
    EXPECT_EQ(1u, Physics2D::OverlapCircleAll(engine, {1, 0}, 0.51f).size());
    EXPECT_EQ(0u, Physics2D::OverlapCircleAll(engine, {1, 0}, 0.49f).size());
    EXPECT_EQ(2u, Physics2D::OverlapCircleAll(engine, {1.5f, 0}, 1.01f).size());
}

// The pick a touch on the world makes: a 3D cast, else a 2D cast from the
// ray's origin straight down, and nothing while the pointer is over the UI.
class WorldPick : public ::testing::Test {
protected:
    // The services are global to the process, so the fake one set here is removed again in
    // TearDown; otherwise it would leak into later tests.
    void SetUp() override {
        auto app = std::make_shared<FakeAppServices>();
        app->screenWidth = 100;
        app->screenHeight = 100;
        Services::SetApp(app);
    }
    void TearDown() override { Services::Reset(); }

    // The order matters: the UI check comes first so that a covered pointer never reaches the
    // world, and the 2D cast is tried only after the 3D one misses. The 2D cast drops the origin's
    // z.
    Node* Pick(Vec3 origin, int pointer = 0) {
        if (events.IsPointerOverUI(pointer)) return nullptr;
        Ray ray{origin, {0, 0, 1}};
        if (auto hit = Physics::Raycast(engine, ray)) return hit->collider->node();
        RaycastHit2D hit2 = Physics2D::Raycast(engine, {origin.x, origin.y}, {0, -1});
        return hit2 ? hit2.collider->node() : nullptr;
    }

    Engine engine;
    // Built from the engine, so it must stay declared after it: members are constructed in order
    // and destroyed in reverse.
    EventSystem events{engine};
};

TEST_F(WorldPick, HitsABoxFallsBackTo2DAndGivesNoneOverTheUi) {
    Node* cube = engine.CreateNode("cube");
    cube->SetPosition({0, 0, 5});
    cube->AddComponent<BoxCollider>();
    Node* ground = engine.CreateNode("ground");
    ground->SetPosition({10, -3, 0});
    ground->AddComponent<BoxCollider2D>();

    EXPECT_EQ(cube, Pick({0, 0, -10}));
    // The ground's top edge is at y -2.5, below the origin's y 0, so the downward cast meets it.
    // At x 20 there is nothing in either world.
    EXPECT_EQ(ground, Pick({10, 0, -10})) << "no 3D hit: the 2D cast goes down";
    EXPECT_EQ(nullptr, Pick({20, 0, -10}));

    Node* canvas = engine.CreateNode("canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    Node* panel = engine.CreateNode("panel", canvas);
    // As large as the fake 100 by 100 screen, so the press at its middle lands on the panel.
    panel->AddComponent<RectTransform>()->sizeDelta = {100, 100};
    panel->AddComponent<Image>();
    events.PointerDown(0, {50, 50});
    // The same origin picked the cube above, so the null can come only from the UI check.
    EXPECT_EQ(nullptr, Pick({0, 0, -10})) << "over the UI";
    events.PointerUp(0, {50, 50});
}

}  // namespace
}  // namespace cove

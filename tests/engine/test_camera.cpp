// The camera: screen and world conversions, rays, the main camera.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera.h"
#include "engine/engine.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"

namespace cove {
namespace {

// Compares axis by axis, so a failure names the axis that is off as well as the case.
void ExpectNear(Vec3 want, Vec3 got, const char* what) {
    EXPECT_NEAR(want.x, got.x, 1e-3) << what;
    EXPECT_NEAR(want.y, got.y, 1e-3) << what;
    EXPECT_NEAR(want.z, got.z, 1e-3) << what;
}

// Puts one camera at (2, 3, -10) before a 1080 x 1920 screen. No angles are set, so it looks along
// +z, and a point at world z 0 is 10 units away.
struct CameraTest : ::testing::Test {
    std::shared_ptr<FakeAppServices> app = std::make_shared<FakeAppServices>();
    Engine engine;
    Camera* camera = nullptr;
    void SetUp() override {
        app->screenWidth = 1080;
        app->screenHeight = 1920;
        Services::SetApp(app);
        Node* n = engine.CreateNode("Main Camera");
        n->SetLocalPosition({2, 3, -10});
        camera = n->AddComponent<Camera>();
    }
    // The fake screen is installed globally, so it has to be taken out again or the next test
    // would inherit it.
    void TearDown() override { Services::Reset(); }
};

TEST_F(CameraTest, AnOrthographicViewMapsScreenPixelsToWorldPoints) {
    // The z of a screen point is its distance from the camera along the view, not a world z: 10
    // lands on world z 0, and 0 stays on the camera's own plane at -10. Half the width is 540 /
    // 192 = 2.8125 units.
    struct Case {
        const char* what;
        Vec3 screen;
        Vec3 world;
    };
    // Half-height 5: the screen's 1920 pixels span 10 units, 192 pixels a unit.
    const Case cases[] = {
        {"centre", {540, 960, 10}, {2, 3, 0}},
        {"bottom-left corner", {0, 0, 10}, {2 - 2.8125f, -2, 0}},
        {"top-right corner", {1080, 1920, 0}, {2 + 2.8125f, 8, -10}},
        {"one unit right and up", {540 + 192, 960 + 192, 4}, {3, 4, -6}},
    };
    for (const Case& c : cases) {
        ExpectNear(c.world, camera->ScreenToWorldPoint(c.screen), c.what);
        ExpectNear(c.screen, camera->WorldToScreenPoint(c.world), c.what);
    }
    EXPECT_FLOAT_EQ(0.5625f, camera->aspect());
}

TEST_F(CameraTest, ARotatedCameraTurnsItsView) {
    camera->node()->SetLocalEulerAngles({0, 0, 90});  // screen up is world left
    ExpectNear({2 - 1, 3, 0}, camera->ScreenToWorldPoint({540, 960 + 192, 10}), "up");
    Vec3 back = camera->WorldToScreenPoint({1, 3, 0});
    ExpectNear({540, 960 + 192, 10}, back, "round trip");
}

TEST_F(CameraTest, RaysStartOnTheNearPlaneAndRunIntoTheView) {
    // 192 pixels right of the centre is one unit, so x is 2 + 1 = 3. The ray starts 0.3 in front
    // of the camera, at z -9.7, and therefore needs 9.7 units to reach z 0.
    Ray ray = camera->ScreenPointToRay({540 + 192, 960});
    ExpectNear({3, 3, -10 + 0.3f}, ray.origin, "orthographic origin");
    ExpectNear({0, 0, 1}, ray.direction, "orthographic direction");
    ExpectNear({3, 3, 0}, ray.GetPoint(9.7f), "point on the ray");

    camera->orthographic = false;
    camera->fieldOfView = 90;  // the half-height equals the distance
    Ray centre = camera->ScreenPointToRay({540, 960});
    ExpectNear({0, 0, 1}, centre.direction, "perspective centre");
    Ray top = camera->ScreenPointToRay({540, 1920});
    ExpectNear({0, std::sqrt(0.5f), std::sqrt(0.5f)}, top.direction, "perspective top edge at 45 degrees");
    // At distance 5 the view's half-height is also 5, so the top edge lies at y 3 + 5 = 8, on the
    // plane z -10 + 5 = -5.
    ExpectNear({2, 8, -5}, camera->ScreenToWorldPoint({540, 1920, 5}), "perspective point");
    ExpectNear({540, 1920, 5}, camera->WorldToScreenPoint({2, 8, -5}), "perspective round trip");
}

TEST_F(CameraTest, TheMainCameraIsTheLowestOnTheScreen) {
    EXPECT_EQ(camera, Camera::main());
    auto* low = engine.CreateNode("Low")->AddComponent<Camera>();
    // Both cameras cover the screen, so depth alone decides, and the lower value wins.
    low->depth = -1;
    EXPECT_EQ(low, Camera::main());
    low->targetTexture = std::make_shared<Texture>("rt", 16, 8, std::vector<uint8_t>(16 * 8 * 4));
    EXPECT_EQ(camera, Camera::main()) << "a camera drawing into a texture is not the screen's";
    // With a target texture the camera takes its pixel size and aspect from the texture, 16 / 8 =
    // 2, and no longer from the screen.
    EXPECT_EQ(16, low->pixelWidth());
    EXPECT_EQ(2.0f, low->aspect());
    camera->node()->SetActive(false);
    EXPECT_EQ(nullptr, Camera::main());
    // The camera on the inactive node is left out, while the one drawing into a texture still
    // counts here although it cannot be the main camera.
    EXPECT_EQ(1u, Camera::AllCameras(engine).size());
}

}  // namespace
}  // namespace cove

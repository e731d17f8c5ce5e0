// cove-host --snapshot: the frame a run ends on, drawn by the GLES backend
// on the software rasteriser.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include "engine/ui.h"
#include "platform/services.h"
#include "render/gl_context.h"
#include "tests/support/test_support.h"
#include "tools/cove_host/host.h"

namespace cove {
namespace {

// Moves its node's rectangle one pixel right per frame, so that the snapshot tells which frame it shows.
class StepRight : public Component {
    COVE_COMPONENT(StepRight)

protected:
    void Update() override {
        if (auto* rt = node()->GetComponent<RectTransform>()) rt->anchoredPosition.x += 10;
    }
};
COVE_REGISTER_PROGRAM_COMPONENT(StepRight) {}

class HostSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        test::WriteFileBytes(dir / "package/build_settings.json", R"({ "first_scene": "Scenes/Main.scene" })");
        test::WriteFileBytes(dir / "package/Scenes/Main.scene", R"({ "nodes": [
            { "name": "Canvas", "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
              "children": [ { "name": "Box", "components": [
                  { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                      "sizeDelta": [10, 40] } },
                  { "type": "Image", "fields": { "color": [1, 0, 0, 1] } }, { "type": "StepRight" } ] } ] } ] })");
    }
    void TearDown() override { Services::Reset(); }

    test::ConsoleCapture console;
    test::TempDir dir;
};

TEST_F(HostSnapshot, WritesThePngOfFrameNAtTheScreenSize) {
    HostOptions o;
    o.appHome = dir.str() + "/home";
    o.packagePath = dir.str() + "/package";
    o.fast = true;
    o.frameLimit = 3;
    o.screenWidth = 120;
    o.screenHeight = 80;
    o.snapshot = (dir / "shot.png").string();
    ASSERT_EQ(Host(o).Run(), 0);
    EXPECT_TRUE(render::GlContext::Opened());
    EXPECT_TRUE(console.Contains("****** cove-host: snapshot written to " + o.snapshot));
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(o.snapshot.c_str(), &w, &h, &n, 3);
    ASSERT_TRUE(px);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 80);
    // After three frames the box spans x 30..40 on the bottom rows (the PNG's last rows).
    auto red = [&](int x, int y) { return px[(static_cast<size_t>(y) * w + x) * 3]; };
    EXPECT_GT(red(35, 75), 200);
    EXPECT_LT(red(25, 75), 50) << "not an earlier frame";
    EXPECT_LT(red(45, 75), 50) << "not a later frame";
    EXPECT_LT(red(35, 20), 50) << "rows run from the top";
    stbi_image_free(px);
}

TEST_F(HostSnapshot, AnUnwritablePathFailsTheRun) {
    HostOptions o;
    o.appHome = dir.str() + "/home";
    o.packagePath = dir.str() + "/package";
    o.fast = true;
    o.frameLimit = 1;
    o.screenWidth = 16;
    o.screenHeight = 16;
    o.snapshot = (dir / "no/such/folder/shot.png").string();
    EXPECT_EQ(Host(o).Run(), kHostSetupFailed);
    EXPECT_TRUE(console.Contains("cove-host: snapshot: cannot write"));
}

}  // namespace
}  // namespace cove

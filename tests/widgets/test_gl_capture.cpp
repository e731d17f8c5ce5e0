// The blurred backdrop drawn by the GLES backend on the software rasteriser:
// a striped screen captured through the UI root's capture component and
// shown in a raw image, compared with a golden image (tests/render/golden.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/engine.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "render/gl_context.h"
#include "render/screen_renderer.h"
#include "startup/game.h"
#include "tests/render/golden.h"
#include "widgets/game_utility.h"
#include "widgets/ui_root.h"

namespace cove {
namespace {

constexpr int kWidth = 360, kHeight = 640;

TEST(BlurredBackdropGl, TheCaptureIsTheScreenShrunkAndBlurred) {
    test::UseSoftwareRasteriser();
    Services::InstallFakes();
    {
        Engine engine;
        std::string error;
        ASSERT_TRUE(render::GlContext::MakeCurrent(&error)) << error;
        Resources resources(std::filesystem::path(COVE_BASE_PACKAGE_DIR) / "Resources");
        engine.SetBuiltinResources(&resources);
        engine.CreateNode("Entity");
        Game::Instance()->InitUI();
        auto* root = dynamic_cast<UIRoot*>(Game::Instance()->UIRoot());
        ASSERT_TRUE(root && root->GetCapture());
        UICapture* capture = root->GetCapture();
        capture->m_DownSampleNum = 2;  // 90 x 160: enough pixels to see the blur

        render::BuildOptions options;
        options.width = kWidth;
        options.height = kHeight;
        render::ScreenRenderer screen(engine, options);
        Node* canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>()->size = {kWidth, kHeight};
        for (int i = 0; i < 8; ++i) {
            Node* stripe = engine.CreateNode("Stripe", canvas);
            auto* rt = stripe->AddComponent<RectTransform>();
            rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
            rt->anchoredPosition = {i * 45.0f, 0};
            rt->sizeDelta = {22, kHeight};
            stripe->AddComponent<Image>()->color = {i % 2 ? 1.0f : 0.2f, 0.4f, i % 2 ? 0.2f : 1.0f, 1};
        }
        Node* backdrop = engine.CreateNode("Backdrop");
        auto* raw = backdrop->AddComponent<RawImage>();
        int code = 1;
        GameUtility::AddRawImageMaskBlur(backdrop, [&](int c) { code = c; });
        engine.Step(1 / 60.0);
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(raw->texture);
        render::ReadBackImage image{raw->texture->width(), raw->texture->height(), raw->texture->pixels()};
        EXPECT_EQ(image.width, kWidth >> 2);
        EXPECT_EQ(image.height, kHeight >> 2);
        EXPECT_EQ(test::CompareWithGolden("blurred_backdrop", image), "");
        // Blurred: no sharp step is left between neighbouring stripes (unblurred, red steps by 204).
        int steepest = 0;
        for (int x = 1; x < image.width; ++x) {
            size_t at = (static_cast<size_t>(80) * image.width + x) * 4;
            steepest = std::max(steepest, std::abs(int(image.rgba[at]) - int(image.rgba[at - 4])));
        }
        EXPECT_LT(steepest, 120);
    }
    Services::Reset();
}

}  // namespace
}  // namespace cove

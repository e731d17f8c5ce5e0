// The widgets' drawing effects, drawn by the GLES backend on Mesa's software
// rasteriser and compared with golden images (tests/render/golden.h).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "platform/services.h"
#include "render/gl_context.h"
#include "render/screen_renderer.h"
#include "tests/render/golden.h"
#include "widgets/circle_effect.h"
#include "widgets/color_text.h"
#include "widgets/extend_image.h"
#include "widgets/tutorial_block.h"
#include "widgets/ui_capture.h"

namespace cove {
namespace {

constexpr int kWidth = 360, kHeight = 640;

std::shared_ptr<Texture> MakeTexture(int w, int h, const std::function<Color32(int x, int y)>& pixel) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color32 c = pixel(x, y);
            size_t at = (static_cast<size_t>(y) * w + x) * 4;
            px[at] = c.r, px[at + 1] = c.g, px[at + 2] = c.b, px[at + 3] = c.a;
        }
    return std::make_shared<Texture>("t", w, h, std::move(px));
}

// A 48 x 16 bar: 12-pixel caps (red left, blue right) around a light centre
// with a vertical stripe every 4 pixels, so a squashed border or a stretched
// centre shows.
std::shared_ptr<Sprite> BarSprite() {
    auto tex = MakeTexture(48, 16, [](int x, int) {
        if (x < 12) return Color32{200, 40, 40, 255};
        if (x >= 36) return Color32{40, 60, 200, 255};
        return x % 4 == 0 ? Color32{90, 90, 90, 255} : Color32{230, 230, 200, 255};
    });
    auto sprite = std::make_shared<Sprite>("bar", tex, Rect{0, 0, 48, 16});
    sprite->SetBorder({12, 4, 12, 4});
    return sprite;
}

struct GlWidgets : ::testing::Test {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<render::ScreenRenderer> renderer;
    Node* canvas = nullptr;

    void SetUp() override {
        test::UseSoftwareRasteriser();
        Services::InstallFakes();
        engine = std::make_unique<Engine>();
        std::string error;
        ASSERT_TRUE(render::GlContext::MakeCurrent(&error)) << error;
        render::BuildOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.clearColor = {0.1f, 0.1f, 0.12f, 1};
        renderer = std::make_unique<render::ScreenRenderer>(*engine, options);
        canvas = engine->CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>()->size = {kWidth, kHeight};
    }
    void TearDown() override {
        renderer.reset();
        engine.reset();
        Services::Reset();
    }
    template <typename G = Image>
    G* Add(const std::string& name, Node* parent, Rect r) {
        Node* n = engine->CreateNode(name, parent);
        auto* rt = n->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        rt->anchoredPosition = {r.x, r.y};
        rt->sizeDelta = {r.width, r.height};
        return n->AddComponent<G>();
    }
    render::ReadBackImage Frame() {
        EXPECT_TRUE(renderer->DrawNow());
        return renderer->ReadScreen();
    }
};

TEST_F(GlWidgets, FilledSlicedBarsKeepTheirCaps) {
    auto bar = BarSprite();
    auto add = [&](const std::string& name, Rect r, int method, float amount, bool clip) {
        auto* image = Add<ExtendUI::ExtendImage>(name, canvas, r);
        image->sprite = bar;
        image->type = Image::Sliced;
        image->fillMethod = method;
        image->m_SlicedClipMode = clip;
        image->SetFillAmount(amount);
    };
    add("full", {20, 560, 320, 48}, Image::Horizontal, 1, true);
    add("most", {20, 490, 320, 48}, Image::Horizontal, 0.9f, true);
    add("half", {20, 420, 320, 48}, Image::Horizontal, 0.5f, true);
    add("inside cap", {20, 350, 320, 48}, Image::Horizontal, 0.03f, true);
    add("plain sliced", {20, 280, 320, 48}, Image::Horizontal, 0.5f, false);
    add("vertical", {40, 20, 80, 240}, Image::Vertical, 0.6f, true);
    EXPECT_EQ(test::CompareWithGolden("extend_image", Frame()), "");
}

TEST_F(GlWidgets, GradientTextWithAnOutline) {
    Add("Back", canvas, {0, 0, kWidth, kHeight})->color = {0.3f, 0.35f, 0.5f, 1};
    auto* title = Add<Text>("Title", canvas, {0, 420, kWidth, 120});
    title->text = "Merge 合成";
    title->fontSize = 56;
    title->alignment = Text::MiddleCenter;
    auto* gradient = title->node()->AddComponent<ColorText>();
    gradient->colorTop = {1, 0.95f, 0.3f, 1};
    gradient->colorBottom = {0.95f, 0.35f, 0.1f, 1};
    auto* outline = title->node()->AddComponent<Outline>();
    outline->effectDistance = {2, 2};
    outline->effectColor = {0.1f, 0.05f, 0.2f, 1};
    auto* plain = Add<Text>("Plain", canvas, {0, 200, kWidth, 80});
    plain->text = "AB";
    plain->fontSize = 64;
    plain->alignment = Text::MiddleCenter;
    plain->node()->AddComponent<ColorText>();  // the default red over green
    auto* shadowed = Add<Text>("Shadowed", canvas, {0, 60, kWidth, 80});
    shadowed->text = "Shadow";
    shadowed->fontSize = 40;
    shadowed->alignment = Text::MiddleCenter;
    shadowed->node()->AddComponent<Shadow>()->effectDistance = {3, -3};
    EXPECT_EQ(test::CompareWithGolden("gradient_outline_text", Frame()), "");
}

TEST_F(GlWidgets, CircleEffectCutsAnImageToADisc) {
    auto checker = MakeTexture(64, 64, [](int x, int y) {
        return ((x / 8) + (y / 8)) % 2 ? Color32{240, 200, 60, 255} : Color32{60, 120, 220, 255};
    });
    auto* big = Add("avatar", canvas, {30, 300, 300, 300});
    big->sprite = Sprite::FromTexture(checker);
    big->node()->AddComponent<CircleEffect>()->m_CircleR = 0.5f;
    auto* small = Add("badge", canvas, {80, 40, 200, 200});
    small->sprite = Sprite::FromTexture(checker);
    auto* effect = small->node()->AddComponent<CircleEffect>();
    effect->m_CircleR = 0.5f;
    engine->Step(1 / 60.0);
    effect->m_CircleR = 0.3f;  // scripts change it at any frame
    engine->Step(1 / 60.0);
    EXPECT_EQ(test::CompareWithGolden("circle_effect", Frame()), "");
}

TEST_F(GlWidgets, TheTutorialMaskShowsItsCells) {
    auto cellTex = MakeTexture(32, 32, [](int x, int y) {
        float d = std::hypot(x + 0.5f - 16, y + 0.5f - 16);
        auto a = static_cast<uint8_t>(std::clamp((15.5f - d) * 255.0f, 0.0f, 255.0f));
        return Color32{255, 255, 255, a};
    });
    Node* grid = engine->CreateNode("Grid", canvas);
    auto* gridRect = grid->AddComponent<RectTransform>();
    gridRect->anchorMin = {0, 0};
    gridRect->anchorMax = {1, 1};
    gridRect->sizeDelta = {0, 0};
    auto* gridCanvas = grid->AddComponent<Canvas>();
    auto* block = engine->CreateNode("Tutorial")->AddComponent<TutorialBlock>();
    block->m_Canvas = gridCanvas;
    block->m_SpGrid = Sprite::FromTexture(cellTex);
    engine->Step(1 / 60.0);
    block->SetGrids(
        std::vector<std::vector<float>>{{1, 1, -100, 150}, {2, 1, 60, 0}, {3, 1, 0, -200}, {4, 1, 120, 220}});
    for (int i = 0; i < 30; ++i) engine->Step(1 / 60.0);
    block->SetGrids(
        std::vector<std::vector<float>>{{1, 1, -100, 150}, {2, 1, 60, 0}, {3, 0, 0, 0}, {4, 1, 100, 240}});
    for (int i = 0; i < 12; ++i) engine->Step(1 / 60.0);  // cell 3 half faded out
    EXPECT_EQ(test::CompareWithGolden("tutorial_mask", Frame()), "");
}

TEST_F(GlWidgets, TheCaptureBlursTheNextFrameOnceForEveryCallerWaiting) {
    for (int i = 0; i < 6; ++i)
        Add("stripe" + std::to_string(i), canvas, {float(i) * 60, 0, 30, kHeight})->color = {1, 0.5f, 0.1f,
                                                                                             1};
    auto* capture = engine->CreateNode("Capture")->AddComponent<UICapture>();
    capture->Init();
    capture->m_DownSampleNum = 2;
    int firstCalls = 0;
    std::shared_ptr<Texture> first, got;
    ASSERT_TRUE(capture->GetBlurImage([&](std::shared_ptr<Texture> t) {
        ++firstCalls;
        first = t;
    }));
    ASSERT_TRUE(capture->GetBlurImage([&](std::shared_ptr<Texture> t) { got = std::move(t); }));
    engine->Step(1 / 60.0);
    ASSERT_TRUE(got);
    EXPECT_EQ(1, firstCalls) << "an earlier caller is not left waiting";
    EXPECT_EQ(first, got) << "one capture for both";
    EXPECT_EQ("MaskBg", got->name());
    EXPECT_EQ(kWidth / 4, got->width());
    EXPECT_EQ(kHeight / 4, got->height());
    EXPECT_EQ(1.0f, got->GetPixel(3, 3).a);
    EXPECT_FALSE(capture->enabled());
    int64_t drawn = renderer->framesDrawn();
    engine->Step(1 / 60.0);  // nothing asked for: no frame drawn
    EXPECT_EQ(drawn, renderer->framesDrawn());
    EXPECT_EQ(
        test::CompareWithGolden("capture_blur",
                                [&] {
                                    render::ReadBackImage image{got->width(), got->height(), got->pixels()};
                                    return image;
                                }()),
        "");
}

}  // namespace
}  // namespace cove

namespace cove {
namespace {

TEST_F(GlWidgets, AnEnabledCaptureWithoutARequestDrawsNothing) {
    engine->CreateNode("Capture")->AddComponent<UICapture>();  // enabled, never asked
    engine->Step(1 / 60.0);
    engine->Step(1 / 60.0);
    EXPECT_EQ(0, renderer->framesDrawn());
}

}  // namespace
}  // namespace cove

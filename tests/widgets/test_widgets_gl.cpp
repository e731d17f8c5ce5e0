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

// Short names for the golden image's size, which full-screen nodes, the mask's render texture and
// the expected capture size all use.
constexpr int kWidth = test::kGoldenWidth, kHeight = test::kGoldenHeight;

// A 48 x 16 bar: 12-pixel caps (red left, blue right) around a light centre
// with a vertical stripe every 4 pixels, so a squashed border or a stretched
// centre shows.
std::shared_ptr<Sprite> BarSprite() {
    // The centre covers columns 12 to 35, so the dark stripes fall on columns 12, 16, 20, 24, 28
    // and 32. The callback ignores y, so each column has one colour.
    auto tex = test::MakeTexture("t", 48, 16, [](int x, int) {
        if (x < 12) return Color32{200, 40, 40, 255};
        if (x >= 36) return Color32{40, 60, 200, 255};
        return x % 4 == 0 ? Color32{90, 90, 90, 255} : Color32{230, 230, 200, 255};
    });
    auto sprite = std::make_shared<Sprite>("bar", tex, Rect{0, 0, 48, 16});
    // The 12s match the painted caps exactly. Inside the border, 24 columns and 8 rows are left as
    // the part that may stretch.
    sprite->SetBorder({12, 4, 12, 4});
    return sprite;
}

struct GlWidgets : test::GlCanvasTest {
    // Creates a node under `parent`, places it at `r` and returns its new component, an Image
    // unless the caller names another type. Callers reach the node again through node() to put
    // effects on it.
    template <typename G = Image>
    G* Add(const std::string& name, Node* parent, Rect r) {
        Node* n = engine->CreateNode(name, parent);
        Place(n, r);
        return n->AddComponent<G>();
    }
};

// Draws one bar at several fill amounts into a single golden image. All the bars share the sprite,
// so differences between them come from the fill settings and the rectangles alone.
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
    // 0.03 of 320 is 9.6 pixels, less than the 12-pixel cap, so the cut falls inside the cap and
    // the centre has no room at all.
    add("inside cap", {20, 350, 320, 48}, Image::Horizontal, 0.03f, true);
    // The same rectangle size and amount as "half" but with the clip mode off, so the two bars
    // side by side show what the mode changes.
    add("plain sliced", {20, 280, 320, 48}, Image::Horizontal, 0.5f, false);
    add("vertical", {40, 20, 80, 240}, Image::Vertical, 0.6f, true);
    // An empty result means that the images match. Comparing with "" rather than testing a bool
    // prints the returned text when they do not.
    EXPECT_EQ(test::CompareWithGolden("extend_image", Frame()), "");
}

TEST_F(GlWidgets, GradientTextWithAnOutline) {
    Add("Back", canvas, {0, 0, kWidth, kHeight})->color = {0.3f, 0.35f, 0.5f, 1};
    auto* title = Add<Text>("Title", canvas, {0, 420, kWidth, 120});
    // Latin letters and Chinese characters in one string put both kinds of glyph under the same
    // gradient.
    title->text = "Merge 合成";
    title->fontSize = 56;
    title->alignment = Text::MiddleCenter;
    auto* gradient = title->node()->AddComponent<ColorText>();
    gradient->colorTop = {1, 0.95f, 0.3f, 1};
    gradient->colorBottom = {0.95f, 0.35f, 0.1f, 1};
    // The outline sits on the node that already has the gradient, so the golden image covers the
    // two effects working together, while "Plain" and "Shadowed" below have one effect each.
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
    auto checker = test::MakeTexture("t", 64, 64, [](int x, int y) {
        // Squares of 8 pixels, 8 by 8 of them: pixel (0, 0) gives 0 and is blue, pixel (8, 0)
        // gives 1 and is yellow. The regular pattern makes a shifted or stretched texture visible
        // inside the disc.
        return ((x / 8) + (y / 8)) % 2 ? Color32{240, 200, 60, 255} : Color32{60, 120, 220, 255};
    });
    auto* big = Add("avatar", canvas, {30, 300, 300, 300});
    big->sprite = Sprite::FromTexture(checker);
    big->node()->AddComponent<CircleEffect>()->m_CircleR = 0.5f;
    auto* small = Add("badge", canvas, {80, 40, 200, 200});
    small->sprite = Sprite::FromTexture(checker);
    auto* effect = small->node()->AddComponent<CircleEffect>();
    effect->m_CircleR = 0.5f;
    // This frame runs with the radius at 0.5, so the change to 0.3 reaches an effect that is
    // already in use. Without it the test would only cover a value set before the first frame.
    engine->Step(1 / 60.0);
    effect->m_CircleR = 0.3f;  // scripts change it at any frame
    engine->Step(1 / 60.0);
    EXPECT_EQ(test::CompareWithGolden("circle_effect", Frame()), "");
}

// A tutorial overlay's material: a dark veil whose alpha is cut by the mask
// texture's, so the grid's cells open holes onto the scene below.
std::shared_ptr<Material> HoleMaterial() {
    // Positions arrive in pixels and become clip space, so 0 maps to -1 and uTargetSize to 1. The
    // fragment's alpha is the veil's times one minus the mask's: with a veil of 0.85, mask 0
    // leaves 0.85, mask 0.5 leaves 0.425 and mask 1 leaves nothing. The colour is multiplied by
    // that alpha before it is written.
    Shader hole;
    hole.name = "Test/TutorialHole";
    hole.passes = {{R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uTargetSize;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
})",
                    R"(#version 300 es
precision highp float;
in vec2 vUV;
in vec4 vColor;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    float a = vColor.a * (1.0 - texture(_MainTex, vUV).a);
    fragColor = vec4(vColor.rgb * a, a);
})"}};
    // Registration comes first because the material is made by the shader's name. EXPECT is used
    // since ASSERT can only stand in a function that returns void.
    EXPECT_TRUE(ShaderRegistry::Register(hole));
    return Material::Create(hole.name);
}

// The grid canvas is drawn by the block's camera into its render texture
// (not on the screen); the tutorial scene's veil uses that texture as its
// mask, so the board shows through the cells, cell 3 half faded out.
TEST_F(GlWidgets, TheTutorialGridDrawsIntoItsTextureWhichMasksTheScene) {
    // A white disc with a soft edge one pixel wide: alpha is 255 up to 14.5 pixels from the
    // centre, about 127 at 15 and 0 from 15.5 on. The clamp comes before the cast because a float
    // outside 0 to 255 has no defined value as a uint8_t.
    auto cellTex = test::MakeTexture("t", 32, 32, [](int x, int y) {
        float d = std::hypot(x + 0.5f - 16, y + 0.5f - 16);
        auto a = static_cast<uint8_t>(std::clamp((15.5f - d) * 255.0f, 0.0f, 255.0f));
        return Color32{255, 255, 255, a};
    });
    for (int row = 0; row < 8; ++row)  // the board below the tutorial
        for (int col = 0; col < 4; ++col)
            Add("tile", canvas, {float(col) * 90, float(row) * 80, 90, 80})->color =
                (row + col) % 2 ? Color{0.95f, 0.7f, 0.2f, 1} : Color{0.3f, 0.7f, 0.4f, 1};
    Node* grid = engine->CreateNode("Grid");  // a root canvas of its own
    grid->AddComponent<RectTransform>();
    auto* gridCanvas = grid->AddComponent<Canvas>();
    auto* camera = engine->CreateNode("GridCamera")->AddComponent<Camera>();
    // Zero alpha matters here: where no cell is drawn the mask stays 0, and the hole shader then
    // leaves the veil at full strength.
    camera->backgroundColor = {0, 0, 0, 0};
    auto* block = engine->CreateNode("Tutorial")->AddComponent<TutorialBlock>();
    block->m_Canvas = gridCanvas;
    block->m_Camera = camera;
    block->m_SpGrid = Sprite::FromTexture(cellTex);
    block->m_RenderTexture = Texture::CreateRenderTexture("TutorialMask", kWidth, kHeight);
    Node* veil = engine->CreateNode("Veil", canvas);
    Place(veil, {0, 0, kWidth, kHeight});
    auto* veilImage = veil->AddComponent<RawImage>();
    // The block's output and the veil's input are the same texture object, which is the only link
    // between the grid and the veil.
    veilImage->texture = block->m_RenderTexture;
    veilImage->material = HoleMaterial();
    veilImage->color = {0.05f, 0.05f, 0.1f, 0.85f};
    engine->Step(1 / 60.0);
    block->SetGrids(
        std::vector<std::vector<float>>{{1, 1, -100, 150}, {2, 1, 60, 0}, {3, 1, 0, -200}, {4, 1, 120, 220}});
    for (int i = 0; i < 30; ++i) engine->Step(1 / 60.0);
    // Cells 1 and 2 keep their rows, cell 3's second value drops from 1 to 0 and cell 4's last two
    // values change, so one image holds unchanged, fading and altered cells.
    block->SetGrids(
        std::vector<std::vector<float>>{{1, 1, -100, 150}, {2, 1, 60, 0}, {3, 0, 0, 0}, {4, 1, 100, 240}});
    // The golden image depends on this count: 12 steps of 1/60 are 0.2 seconds, and another number
    // would catch the fade at another strength.
    for (int i = 0; i < 12; ++i) engine->Step(1 / 60.0);  // cell 3 half faded out
    EXPECT_EQ(camera, gridCanvas->TargetCamera()) << "the block tied the grid to its camera";
    EXPECT_EQ(test::CompareWithGolden("tutorial_mask", Frame()), "");
    // The registry is shared by the whole process, so the shader is taken out again before other
    // tests run.
    ShaderRegistry::ClearProjectShaders();
}

TEST_F(GlWidgets, TheCaptureBlursTheNextFrameOnceForEveryCallerWaiting) {
    // Bars 30 wide at every 60 give hard vertical edges, on which the blur is easy to see.
    for (int i = 0; i < 6; ++i)
        Add("stripe" + std::to_string(i), canvas, {float(i) * 60, 0, 30, kHeight})->color = {1, 0.5f, 0.1f,
                                                                                             1};
    auto* capture = engine->CreateNode("Capture")->AddComponent<UICapture>();
    capture->Init();
    // Each step halves both sides, so 2 gives a quarter of the width and height, as checked below.
    capture->m_DownSampleNum = 2;
    int firstCalls = 0;
    std::shared_ptr<Texture> first, got;
    // Both requests are made before the next Step, so they wait together. The callbacks only store
    // what they get, and the checks run after the frame.
    ASSERT_TRUE(capture->GetBlurImage([&](std::shared_ptr<Texture> t) {
        ++firstCalls;
        first = t;
    }));
    ASSERT_TRUE(capture->GetBlurImage([&](std::shared_ptr<Texture> t) { got = std::move(t); }));
    engine->Step(1 / 60.0);
    // ASSERT, because the lines below dereference the texture.
    ASSERT_TRUE(got);
    EXPECT_EQ(1, firstCalls) << "an earlier caller is not left waiting";
    EXPECT_EQ(first, got) << "one capture for both";
    EXPECT_EQ("MaskBg", got->name());
    EXPECT_EQ(kWidth / 4, got->width());
    EXPECT_EQ(kHeight / 4, got->height());
    EXPECT_EQ(1.0f, got->GetPixel(3, 3).a);
    // The capture switches itself off once it has delivered, which is why the next Step draws no
    // frame.
    EXPECT_FALSE(capture->enabled());
    int64_t drawn = renderer->framesDrawn();
    engine->Step(1 / 60.0);  // nothing asked for: no frame drawn
    EXPECT_EQ(drawn, renderer->framesDrawn());
    EXPECT_EQ(
        test::CompareWithGolden("capture_blur",
                                [&] {
                                    // The captured texture itself is compared here, not the screen
                                    // that Frame() gives in the other tests.
                                    render::ReadBackImage image{got->width(), got->height(), got->pixels()};
                                    return image;
                                }()),
        "");
}

}  // namespace
}  // namespace cove

namespace cove {
namespace {

// The counterpart of the test above: there the component is idle after serving its callers, here
// it has never had one, and being enabled must not cause a frame by itself.
TEST_F(GlWidgets, AnEnabledCaptureWithoutARequestDrawsNothing) {
    engine->CreateNode("Capture")->AddComponent<UICapture>();  // enabled, never asked
    engine->Step(1 / 60.0);
    engine->Step(1 / 60.0);
    EXPECT_EQ(0, renderer->framesDrawn());
}

}  // namespace
}  // namespace cove

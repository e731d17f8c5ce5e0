// Frames drawn by the GLES backend on Mesa's software rasteriser, compared
// with golden images (tests/render/golden.h).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <filesystem>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/mesh.h"
#include "engine/scene_2d.h"
#include "engine/sorting_layers.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "render/gl_context.h"
#include "render/screen_renderer.h"
#include "render/sdl_window.h"
#include "tests/render/golden.h"
#include "tests/support/test_support.h"

namespace cove::render {
namespace {

// Some tests below write pixel positions as plain numbers, such as the centre (180, 320), so a
// change of the golden size means changing those as well as the images.
constexpr int kWidth = test::kGoldenWidth, kHeight = test::kGoldenHeight;

using test::MakeTexture;

// A 32 x 32 frame: an 8-pixel dark border around a light centre, a red corner mark.
std::shared_ptr<Sprite> FrameSprite() {
    auto tex = MakeTexture("frame", 32, 32, [](int x, int y) {
        // Tested before the border, which covers this corner too. The mark makes the frame
        // asymmetric, so that a flip or a wrong corner shows in the image.
        if (x < 4 && y < 4) return Color32{220, 40, 40, 255};
        bool border = x < 8 || y < 8 || x >= 24 || y >= 24;
        return border ? Color32{40, 60, 120, 255} : Color32{230, 230, 200, 255};
    });
    auto sprite = std::make_shared<Sprite>("frame", tex, Rect{0, 0, 32, 32});
    // The same 8 pixels as the dark edge, so that slicing keeps the edge at its width and
    // stretches only the light centre.
    sprite->SetBorder({8, 8, 8, 8});
    return sprite;
}

// A white disc on transparency, for a mask with a shape.
std::shared_ptr<Sprite> DiscSprite() {
    auto tex = MakeTexture("disc", 64, 64, [](int x, int y) {
        // Measures from the pixel's centre, hence the 0.5. A radius of 30 in a 64-pixel texture
        // leaves a transparent rim of 2 pixels on each side.
        float d = std::hypot(x + 0.5f - 32, y + 0.5f - 32);
        return d < 30 ? Color32{255, 255, 255, 255} : Color32{0, 0, 0, 0};
    });
    return Sprite::FromTexture(tex);
}

// The base supplies the engine, the canvas, the renderer, Place and Frame. The helpers here only
// add nodes; a picture comes about when a test calls Frame or steps the engine.
struct GlScene : test::GlCanvasTest {
    Node* Box(const std::string& name, Node* parent, Rect r, Color color = {1, 1, 1, 1}) {
        Node* n = engine->CreateNode(name, parent);
        Place(n, r);
        n->AddComponent<Image>()->color = color;
        return n;
    }
    Text* Label(const std::string& name, Node* parent, Rect r, const std::string& text, int size) {
        Node* n = engine->CreateNode(name, parent);
        Place(n, r);
        auto* t = n->AddComponent<Text>();
        t->text = text;
        t->fontSize = size;
        t->alignment = Text::MiddleCenter;
        return t;
    }
};

TEST_F(GlScene, LoginScreenWithChineseAndLatinTextOutlineAndGradient) {
    Box("Background", canvas, {0, 0, kWidth, kHeight}, {0.16f, 0.22f, 0.38f, 1});
    Node* panel = Box("Panel", canvas, {20, 160, 320, 320});
    auto* panelImage = panel->GetComponent<Image>();
    panelImage->sprite = FrameSprite();
    // Sliced, the 32-pixel frame keeps its 8-pixel corners on a 320-pixel panel; drawn simply,
    // they would grow tenfold.
    panelImage->type = Image::Sliced;
    Text* title = Label("Title", canvas, {0, 500, kWidth, 80}, "欢迎 Welcome", 40);
    title->outlineWidth = 2;
    title->outlineColor = {0, 0, 0, 1};
    // Placed from the panel's corner: the panel starts at y = 160, so this line covers 360 to 420
    // on the screen.
    Text* line = Label("Gradient", panel, {0, 200, 320, 60}, "登录游戏 Start", 30);
    line->gradient = true;
    line->gradientTop = {1, 0.9f, 0.2f, 1};
    line->gradientBottom = {0.9f, 0.1f, 0.1f, 1};
    Node* button = Box("btn_login", panel, {60, 40, 200, 70}, {0.2f, 0.65f, 0.3f, 1});
    Text* caption = Label("Caption", button, {0, 0, 200, 70}, "Login 登录", 28);
    caption->color = {1, 1, 1, 1};
    // The comparison returns an empty string on a match and the fault otherwise, so a failure
    // prints what differs.
    EXPECT_EQ(test::CompareWithGolden("login", Frame()), "");
}

TEST_F(GlScene, MaskedListMovedHalfARowClipsItsRows) {
    Node* list = Box("List", canvas, {30, 200, 300, 200}, {0.3f, 0.3f, 0.3f, 1});
    list->AddComponent<Mask>();
    // Content has no image; it only carries the rows, so that moving it scrolls them all at once
    // under the mask.
    Node* content = engine->CreateNode("Content", list);
    auto* rt = content->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->sizeDelta = {300, 200};
    // Row i now spans 50 * i - 20 to 50 * i + 20 in the list, which is 200 high: row 0 is cut at
    // the bottom, row 4 (180 to 220) at the top, and row 5 lies wholly outside.
    rt->anchoredPosition = {0, -25};  // half a row down
    for (int i = 0; i < 6; ++i)
        Box("row" + std::to_string(i), content, {10, float(i) * 50 + 5, 280, 40},
            i % 2 ? Color{0.9f, 0.5f, 0.2f, 1} : Color{0.2f, 0.6f, 0.9f, 1});
    // A mask with a shape: a disc clipping a striped square.
    Node* round = Box("Round", canvas, {110, 440, 140, 140});
    // The sprite makes this a stencil mask, which follows the disc's opaque pixels; the list
    // above, without a sprite, clips to its rectangle.
    round->GetComponent<Image>()->sprite = DiscSprite();
    // Hides the white disc, so that what lies behind shows between the stripes.
    round->AddComponent<Mask>()->showMaskGraphic = false;
    for (int i = 0; i < 7; ++i)
        Box("stripe" + std::to_string(i), round, {0, float(i) * 20, 140, 10}, {0.95f, 0.85f, 0.1f, 1});
    EXPECT_EQ(test::CompareWithGolden("masked_list", Frame()), "");
}

TEST_F(GlScene, SlicedAndFilledImages) {
    auto frame = FrameSprite();
    auto add = [&](const std::string& name, Rect r, int type, int method, float amount) {
        auto* image = Box(name, canvas, r)->GetComponent<Image>();
        image->sprite = frame;
        image->type = type;
        image->fillMethod = method;
        image->SetFillAmount(amount);
        return image;
    };
    add("sliced", {20, 480, 320, 120}, Image::Sliced, 0, 1);
    add("simple", {20, 330, 120, 120}, Image::Simple, 0, 1);
    add("radial", {200, 330, 140, 140}, Image::Filled, Image::Radial360, 0.6f);
    // A share of 0.3 fills 96 of the 320 pixels across; in the next line, 0.7 fills 105 of the 150
    // in height.
    add("horizontal", {20, 200, 320, 80}, Image::Filled, Image::Horizontal, 0.3f);
    add("vertical", {20, 20, 140, 150}, Image::Filled, Image::Vertical, 0.7f);
    add("radial90", {200, 20, 140, 150}, Image::Filled, Image::Radial90, 0.5f);
    EXPECT_EQ(test::CompareWithGolden("sliced_filled", Frame()), "");
}

// The pixel at (x, y) from the bottom-left corner of a read-back image.
Color32 PixelAt(const ReadBackImage& image, int x, int y) {
    // The rows of a read-back run from the top down, so y is turned over: in an image 640 high, y
    // = 0 is row 639. Both x and y must lie inside the image, as nothing checks them.
    size_t at = (static_cast<size_t>(image.height - 1 - y) * static_cast<size_t>(image.width) + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// Empty when `got` is within 3 of `want` in every channel (GL may round a colour either way).
std::string Near(Color32 got, Color32 want) {
    auto off = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) > 3; };
    if (!off(got.r, want.r) && !off(got.g, want.g) && !off(got.b, want.b) && !off(got.a, want.a)) return {};
    // The colour found goes into the text, so that a comparison with "" prints it on failure.
    return "got " + std::to_string(got.r) + "," + std::to_string(got.g) + "," + std::to_string(got.b) + "," +
           std::to_string(got.a);
}

// A camera draws its canvas into a 120 x 80 render texture; the screen shows
// that texture twice in the same frame (at its size and doubled), over
// a screen scene of its own. A box moved in the texture's canvas shows moved
// in the next frame: the picture is drawn again each frame.
TEST_F(GlScene, ACameraDrawsACanvasIntoATextureThatImagesShowInTheSameFrame) {
    auto texture = Texture::CreateRenderTexture("Picture", 120, 80);
    Node* camNode = engine->CreateNode("PictureCamera");
    auto* camera = camNode->AddComponent<Camera>();
    camera->targetTexture = texture;
    camera->backgroundColor = {0.1f, 0.45f, 0.45f, 1};
    Node* pictureCanvas = engine->CreateNode("PictureCanvas");
    pictureCanvas->AddComponent<RectTransform>();
    auto* pc = pictureCanvas->AddComponent<Canvas>();
    // In the overlay mode the canvas would go to the screen and leave the camera's texture with
    // its background only.
    pc->renderMode = Canvas::ScreenSpaceCamera;
    pc->worldCamera = camera;
    Node* red = Box("red", pictureCanvas, {10, 10, 40, 40}, {0.9f, 0.2f, 0.2f, 1});
    Box("yellow", pictureCanvas, {70, 30, 40, 40}, {0.95f, 0.85f, 0.1f, 1});
    Label("label", pictureCanvas, {0, 50, 120, 30}, "RT", 22)->color = {1, 1, 1, 1};

    Box("Background", canvas, {0, 0, kWidth, kHeight}, {0.2f, 0.2f, 0.3f, 1});
    // Several images can share the texture; each scales it to its own rectangle.
    auto show = [&](const std::string& name, Rect r) {
        Node* n = engine->CreateNode(name, canvas);
        Place(n, r);
        n->AddComponent<RawImage>()->texture = texture;
    };
    show("actual size", {20, 500, 120, 80});
    show("doubled", {60, 200, 240, 160});
    ReadBackImage first = Frame();
    EXPECT_EQ(test::CompareWithGolden("render_texture", first), "");
    // In the picture the red box spans 10 to 50 on both axes, so (30, 30) is its middle and (5, 5)
    // lies outside. The colours are the components times 255, rounded: 0.9 gives 230, 0.2 gives
    // 51.
    EXPECT_EQ(Near(PixelAt(first, 20 + 30, 500 + 30), {230, 51, 51, 255}), "") << "the red box, at its size";
    EXPECT_EQ(Near(PixelAt(first, 20 + 5, 500 + 5), {26, 115, 115, 255}), "") << "the camera's background";

    // The box now spans y from 40 to 80 in the picture, so (30, 20), inside it before, has to show
    // the background again.
    red->GetComponent<RectTransform>()->anchoredPosition = {10, 40};
    ReadBackImage second = Frame();
    EXPECT_EQ(Near(PixelAt(second, 20 + 30, 500 + 20), {26, 115, 115, 255}), "") << "where the red box was";
    // The doubled image starts at (60, 200), so the offset (60, 110) is (30, 55) in the picture,
    // inside the moved box.
    EXPECT_EQ(Near(PixelAt(second, 60 + 60, 200 + 110), {230, 51, 51, 255}), "") << "where it went, doubled";
}

// A render texture that no camera has drawn into yet is transparent; one
// whose camera is switched off keeps its last picture.
TEST_F(GlScene, ARenderTextureStartsTransparentAndKeepsItsPictureWhileItsCameraIsOff) {
    auto texture = Texture::CreateRenderTexture("Picture", 16, 16);
    Box("White", canvas, {0, 0, kWidth, kHeight});
    Node* shown = engine->CreateNode("shown", canvas);
    Place(shown, {0, 0, 100, 100});
    shown->AddComponent<RawImage>()->texture = texture;
    // The texture lies over white, so a transparent one leaves the pixel white, where an opaque
    // black one would show.
    EXPECT_EQ(Near(PixelAt(Frame(), 50, 50), {255, 255, 255, 255}), "");

    // No canvas is tied to this camera; its pass only clears the texture, which is enough to turn
    // it blue.
    auto* camera = engine->CreateNode("PictureCamera")->AddComponent<Camera>();
    camera->backgroundColor = {0, 0, 1, 1};
    camera->targetTexture = texture;
    EXPECT_EQ(Near(PixelAt(Frame(), 50, 50), {0, 0, 255, 255}), "");
    // Without its camera's pass the texture is not cleared either, so the blue of the last frame
    // has to remain.
    camera->SetEnabled(false);
    EXPECT_EQ(Near(PixelAt(Frame(), 50, 50), {0, 0, 255, 255}), "");
}

TEST_F(GlScene, MeshWithVertexColours) {
    Node* node = engine->CreateNode("Quad");
    node->AddComponent<MeshRenderer>();
    auto mesh = node->AddComponent<MeshFilter>()->mesh();
    // With no camera a unit is 100 pixels about the screen's centre, so the quad covers 300 x 300
    // pixels from (30, 170).
    mesh->SetVertices({{-1.5f, -1.5f, 0}, {-1.5f, 1.5f, 0}, {1.5f, 1.5f, 0}, {1.5f, -1.5f, 0}});
    mesh->SetColors({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128}});
    // Both triangles share the edge from vertex 0 (red) to vertex 2 (blue). The centre lies on it
    // and gets about half of each and next to no green, whereas an edge from 1 to 3 would mix
    // green and yellow there.
    mesh->SetTriangles({0, 1, 2, 2, 3, 0});
    EXPECT_EQ(test::CompareWithGolden("mesh_colours", Frame()), "");
    ReadBackImage image = renderer->ReadScreen();
    // The bottom-left corner is red; the centre, on the diagonal, mixes red and blue.
    size_t corner = (static_cast<size_t>(kHeight - 175) * kWidth + 35) * 4;
    // The sample is 5 pixels in and about as far up from the quad's corner at (30, 170), so red
    // still dominates.
    EXPECT_GT(image.rgba[corner], 200);
    EXPECT_LT(image.rgba[corner + 1], 60);
    size_t centre = (static_cast<size_t>(320) * kWidth + 180) * 4;
    EXPECT_GT(image.rgba[centre], 90);
    EXPECT_GT(image.rgba[centre + 2], 90);
    EXPECT_LT(image.rgba[centre + 1], 40);
}

TEST_F(GlScene, TheSeaShaderTintsItsMeshWithTheMaterialsSeaColour) {
    Node* node = engine->CreateNode("Sea");
    // This local hides the fixture's renderer for the rest of the test.
    auto* renderer = node->AddComponent<MeshRenderer>();
    auto material = Material::Create(BuiltinShaders::kSea);
    material->SetColor("_SeaColor", {0, 0.45f, 0.63f, 1});
    renderer->SetSharedMaterial(material);
    auto mesh = node->AddComponent<MeshFilter>()->mesh();
    mesh->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    // No wave (red 0), green fixed at 63, full fade alpha.
    mesh->SetColors(std::vector<Color32>(4, Color32{0, 63, 0, 255}));
    mesh->SetTriangles({0, 1, 2, 2, 3, 0});
    ReadBackImage image = Frame();
    size_t centre = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
    EXPECT_NEAR(image.rgba[centre], 0, 2);
    // The test expects nine tenths of the material's colour here: about 103 for green and 145 for
    // blue.
    EXPECT_NEAR(image.rgba[centre + 1], 0.45 * 0.9 * 255, 3);
    EXPECT_NEAR(image.rgba[centre + 2], 0.63 * 0.9 * 255, 3);
}

TEST_F(GlScene, SpriteRenderersBySortingLayerWithFlipsBelowTheUi) {
    // The sorting layers are static and outlive the test, so they are put back at its end.
    SortingLayers saved = SortingLayers::Current();
    SortingLayers::SetCurrent(*SortingLayers::Parse(R"([{"id": 1, "name": "Back", "order": -1}])"));
    auto frame = FrameSprite();  // 32 pixels at 100 per unit: 0.32 units, 32 screen pixels
    frame->SetPixelsPerUnit(20);  // 1.6 units: 160 pixels
    auto add = [&](const std::string& name, Vec3 at, int layer, int order, bool flipX, Color color) {
        Node* n = engine->CreateNode(name);
        n->SetLocalPosition(at);
        auto* sr = n->AddComponent<SpriteRenderer>();
        sr->sprite = frame;
        sr->SetSortingLayerID(layer);
        sr->SetSortingOrder(order);
        sr->flipX = flipX;
        sr->color = color;
    };
    // With centres 80 pixels apart on each axis and sides of 160, the sprites overlap in an 80 x
    // 80 square, which shows the one in front.
    add("front", {-0.4f, 0.4f, 0}, 0, 0, false, {1, 1, 1, 1});
    add("back", {0.4f, -0.4f, 0}, 1, 100, true, {1, 0.6f, 0.6f, 1});  // on the back layer despite its order
    Box("Bar", canvas, {0, 40, kWidth, 60}, {0.9f, 0.8f, 0.2f, 1});
    EXPECT_EQ(test::CompareWithGolden("sprite_renderers", Frame()), "");
    SortingLayers::SetCurrent(saved);
}

TEST_F(GlScene, TheCircleShaderCutsADiscOfRadiusR) {
    Node* box = Box("Avatar", canvas, {80, 220, 200, 200}, {0.2f, 0.8f, 0.3f, 1});
    auto circle = Material::Create("MyImage/Circle");
    // The radius is a share of the image's size: 0.4 of 200 is 80 pixels. The samples at 70 and 90
    // to the right of the centre lie on either side of that edge.
    circle->SetFloat("_R", 0.4f);
    box->GetComponent<Image>()->material = circle;
    ReadBackImage image = Frame();
    auto green = [&](int x, int yFromBottom) {
        // The row is counted from the top, hence the turned y; the 1 at the end picks the green
        // channel.
        return image.rgba[(static_cast<size_t>(kHeight - 1 - yFromBottom) * kWidth + x) * 4 + 1];
    };
    EXPECT_GT(green(180, 320), 190) << "the centre";
    EXPECT_GT(green(180 + 70, 320), 190) << "inside the radius (80 pixels)";
    EXPECT_LT(green(180 + 90, 320), 40) << "outside it";
    EXPECT_LT(green(85, 225), 40) << "the image's corner";
}

TEST_F(GlScene, CanvasGroupAtHalfOpacity) {
    Box("Back", canvas, {0, 0, kWidth, kHeight}, {0.9f, 0.9f, 0.9f, 1});
    Node* group = Box("Group", canvas, {40, 160, 280, 320}, {0, 0, 0, 1});
    group->AddComponent<CanvasGroup>()->alpha = 0.5f;
    // The group's alpha goes into each draw by itself, so where the two squares overlap the red
    // one shows through the blue.
    Box("Red", group, {20, 20, 160, 160}, {1, 0, 0, 1});
    Box("Blue", group, {100, 100, 160, 160}, {0, 0, 1, 1});
    ReadBackImage image = Frame();
    EXPECT_EQ(test::CompareWithGolden("canvas_group", image), "");
    // Where only the black panel lies: half of it over the light background.
    size_t at = (static_cast<size_t>(kHeight - 170) * kWidth + 310) * 4;
    // The sample at (310, 169) lies on the panel but outside both squares. Half of 0.9 * 255 under
    // half-transparent black leaves about 115.
    EXPECT_NEAR(image.rgba[at], 115, 3);
}

TEST_F(GlScene, BlurredCaptureDownsamplesBlursTwiceAndReadsBack) {
    for (int i = 0; i < 8; ++i)
        Box("stripe" + std::to_string(i), canvas, {float(i) * 45, 0, 22, kHeight},
            {i % 2 ? 1.0f : 0.2f, 0.4f, i % 2 ? 0.2f : 1.0f, 1});
    auto blur = Material::Create("Custom/Blur/BlurEffect");
    ASSERT_TRUE(blur);
    blur->SetFloat("_DownSampleValue", 1);
    // Declared outside the callbacks, which fill it by reference, so it has to live until the step
    // below has run them.
    ReadBackImage captured;
    renderer->AddPostProcess([&](DrawList& list) {
        int w = list.width >> 2, h = list.height >> 2;
        // Two targets of a quarter of the size, because each pass reads one and writes the other:
        // the screen into a, a into b, and b back into a, where the result is read.
        int a = list.AddTarget(w, h), b = list.AddTarget(w, h);
        list.Blit(0, a, blur, 0);
        list.Blit(a, b, blur, 1);
        list.Blit(b, a, blur, 2);
        list.ReadBack(a, [&](ReadBackImage image) { captured = std::move(image); });
    });
    // A plain step is enough, as the pending post-process makes the renderer draw this frame.
    engine->Step(1 / 60.0);
    // An ASSERT, since the loop below indexes the capture by its width and reads row 80 of its
    // 160.
    ASSERT_EQ(captured.width, kWidth / 4);
    ASSERT_EQ(captured.height, kHeight / 4);
    EXPECT_EQ(test::CompareWithGolden("blur_capture", captured), "");
    // Blurred: no sharp edge is left between neighbouring stripes (unblurred, red steps by 204).
    int steepest = 0;
    for (int x = 1; x < captured.width; ++x) {
        size_t at = (static_cast<size_t>(80) * captured.width + x) * 4;
        // Four bytes back is the red of the pixel to the left, which is why x starts at 1.
        steepest = std::max(steepest, std::abs(int(captured.rgba[at]) - int(captured.rgba[at - 4])));
    }
    EXPECT_LT(steepest, 120);
}

TEST_F(GlScene, NothingAskedForDrawsNothing) {
    Box("b", canvas, {0, 0, 10, 10});
    engine->Step(1 / 60.0);
    // A step draws only when something wants the picture; the pending read-back below makes the
    // next one draw, and just once.
    EXPECT_EQ(renderer->framesDrawn(), 0);
    bool got = false;
    renderer->ReadBackNextFrame([&](ReadBackImage image) { got = image.width == kWidth; });
    engine->Step(1 / 60.0);
    EXPECT_TRUE(got);
    EXPECT_EQ(renderer->framesDrawn(), 1);
}

TEST_F(GlScene, BuiltInShadersCompileAndAProjectShaderThatDoesNotIsNamed) {
    // WarmUpShaders returns the names of the shaders that fail, so an empty list means that all
    // registered ones compile.
    EXPECT_EQ(renderer->WarmUpShaders(ShaderRegistry::Names()), std::vector<std::string>{});
    test::ConsoleCapture console;
    Shader broken;
    broken.name = "Game/Broken";
    // The vertex source is valid and the fragment source is not. Register takes the shader all the
    // same, as compiling is left to the warm-up.
    broken.passes = {{"#version 300 es\nvoid main() { gl_Position = vec4(0); }", "#version 300 es\nnot glsl"}};
    ASSERT_TRUE(ShaderRegistry::Register(broken));
    // One failing shader does not spoil the rest: UI/Default, asked for after it, is not in the
    // result.
    EXPECT_EQ(renderer->WarmUpShaders({"Game/Broken", "UI/Default"}), std::vector<std::string>{"Game/Broken"});
    EXPECT_TRUE(console.Contains("shader Game/Broken pass 0 does not compile"));
    ShaderRegistry::ClearProjectShaders();
}

TEST_F(GlScene, AWindowShowsFramesAndItsClicksReachTheUi) {
    // Set before the window opens, because SDL picks its video driver when its video part starts.
    // The offscreen driver needs no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    // Half the frame's size, so that the clicks show whether window pixels are scaled to screen
    // pixels.
    auto window = SdlWindow::Open(kWidth / 2, kHeight / 2, "test", &error);
    ASSERT_TRUE(window) << error;
    Node* button = Box("btn", canvas, {0, kHeight - 100, 100, 100});  // the top-left corner
    int clicks = 0;
    button->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    window->Present(Frame());
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;  // window pixels from the top-left: screen (20, 620)
    e.button.y = 10;
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event, so it can be changed and pushed again. All members of the
    // SDL_Event union start with the type, so the button and the position stay as set.
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    window->PumpEvents(*engine, kWidth, kHeight);
    EXPECT_EQ(clicks, 1);
    // Twice 200 from the top is y = 640 - 400 = 240 on the screen, below the button's lower edge
    // at 540.
    e.button.y = 200;  // below the button
    e.type = SDL_MOUSEBUTTONDOWN;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    window->PumpEvents(*engine, kWidth, kHeight);
    EXPECT_EQ(clicks, 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    window->PumpEvents(*engine, kWidth, kHeight);
    EXPECT_TRUE(engine->QuitRequested()) << "closing the window quits";
}

TEST(Golden, AFrameThatDiffersFailsAndLeavesTheActualAndADifference) {
    ReadBackImage black;
    black.width = kWidth;
    black.height = kHeight;
    // All zeros is transparent black, while the golden has a light background, so far more than
    // the permitted share of pixels differs.
    black.rgba.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    std::string fault = test::CompareWithGolden("canvas_group", black);
    EXPECT_NE(fault.find("pixels differ"), std::string::npos) << fault;
    EXPECT_TRUE(std::filesystem::exists("goldens_out/canvas_group.actual.png"));
    EXPECT_TRUE(std::filesystem::exists("goldens_out/canvas_group.diff.png"));
    // Only the width changes. The sizes are compared first, so the fault names the size and not
    // the pixels.
    black.width = 10;
    EXPECT_NE(test::CompareWithGolden("canvas_group", black).find("size 10x640"), std::string::npos);
}

}  // namespace
}  // namespace cove::render

// Fitting elements to the screen: SuitScreen, UIBGScaler, MyScaler.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/scene_2d.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "startup/game.h"
#include "tests/support/test_support.h"
#include "widgets/my_scaler.h"
#include "widgets/suit_screen.h"
#include "widgets/ui_bg_scaler.h"
#include "widgets/ui_root.h"

namespace cove {
namespace {

// Sets a 720 x 1600 resolution as the reference that elements are fitted to. The pointers the
// helpers return belong to nodes of the fixture's engine and are valid as long as it keeps them.
struct Fitting : ::testing::Test {
    Engine engine;
    void SetUp() override {
        Services::InstallFakes();
        // Game is a shared instance, so it is released before use to keep a resolution set by an
        // earlier test out of this one.
        Game::Release();
        Game::Instance()->Resolution = {720, 1600};
    }
    void TearDown() override {
        // Released before the services are reset, the reverse of the order in SetUp.
        Game::Release();
        Services::Reset();
    }
    RectTransform* Element(Vec2 size) {
        Node* n = engine.CreateNode("element");
        auto* rt = n->AddComponent<RectTransform>();
        rt->sizeDelta = size;
        return rt;
    }
    std::shared_ptr<Sprite> SpriteOf(int w, int h) {
        // The width is widened to size_t before multiplying, so the byte count is not computed in
        // int. A height of 0 gives an empty buffer, which the tests for pictures without a size
        // use.
        auto tex = std::make_shared<Texture>("t", w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4));
        return Sprite::FromTexture(tex);
    }
};

TEST_F(Fitting, SuitRTSizesOrScalesByType) {
    struct Case {
        const char* what;
        int type;
        Vec2 size;
        Vec2 wantSize;
        Vec3 wantScale;
    };
    // Cover uses the larger of the two ratios: for 1024 x 1024 that is 1600/1024, giving 1600 x
    // 1600, and for 100 x 1000 it is 720/100, giving 720 x 7200. Fitting to one side keeps the
    // proportions, so 1000 x 500 at height 1600 becomes 3200 wide. The scale types leave the size
    // alone and set x and y: 720/360 = 2 and 1600/400 = 4.
    const Case cases[] = {
        {"cover: taller than wide relative to the screen",
         SuitType::FitWHMin,
         {1024, 1024},
         {1600, 1600},
         {1, 1, 1}},
        {"cover: a narrow element fills the width", SuitType::FitWHMin, {100, 1000}, {720, 7200}, {1, 1, 1}},
        {"fit width", SuitType::FitWidth, {1000, 500}, {720, 360}, {1, 1, 1}},
        {"fit height", SuitType::FitHeight, {1000, 500}, {3200, 1600}, {1, 1, 1}},
        {"stretch", SuitType::Stretch, {10, 10}, {720, 1600}, {1, 1, 1}},
        {"centre leaves it", SuitType::Center, {10, 20}, {10, 20}, {1, 1, 1}},
        {"scale by width", SuitType::ScaleX, {360, 100}, {360, 100}, {2, 2, 3}},
        {"scale by height", SuitType::ScaleY, {100, 400}, {100, 400}, {4, 4, 3}},
        {"zero width: left as it was", SuitType::FitHeight, {0, 500}, {0, 500}, {1, 1, 3}},
        {"zero height: left as it was", SuitType::ScaleY, {500, 0}, {500, 0}, {1, 1, 3}},
    };
    for (const Case& c : cases) {
        RectTransform* rt = Element(c.size);
        // A wanted z of 3 marks the rows that start from scale (1, 1, 3), which shows that z
        // survives both when x and y change and when the element is left alone.
        bool scaled = c.wantScale.z == 3;
        if (scaled) rt->node()->SetLocalScale({1, 1, 3});
        auto* suit = rt->node()->AddComponent<SuitScreen>();
        suit->m_Type = c.type;
        suit->SuitRT(rt);
        EXPECT_EQ(c.wantSize, rt->sizeDelta) << c.what;
        EXPECT_EQ(c.wantScale, rt->node()->localScale()) << c.what;
    }
}

TEST_F(Fitting, WithoutAResolutionTheCanvasAboveIsTheReference) {
    // A zero resolution makes the search go up to the Canvas, so the element must be under it
    // before SuitRT runs. The factor is 400/100 = 4, giving 400 x 200.
    Game::Instance()->Resolution = {0, 0};
    Node* canvas = engine.CreateNode("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>()->size = {400, 800};
    RectTransform* rt = Element({100, 50});
    rt->node()->SetParent(canvas);
    auto* suit = rt->node()->AddComponent<SuitScreen>();
    suit->m_Type = SuitType::FitWidth;
    suit->SuitRT(rt);
    EXPECT_EQ((Vec2{400, 200}), rt->sizeDelta);
}

TEST_F(Fitting, AGraphicTakesItsNativeSizeFirstAndFitsAtItsFirstFrame) {
    RectTransform* rt = Element({5, 5});
    auto* image = rt->node()->AddComponent<Image>();
    image->sprite = SpriteOf(200, 100);
    auto* suit = rt->node()->AddComponent<SuitScreen>();
    // Set after the component was added and still used, because fitting waits for the first frame.
    suit->m_Type = SuitType::FitWidth;
    EXPECT_EQ((Vec2{5, 5}), rt->sizeDelta);  // not inside the creating call
    engine.Step(1 / 60.0);
    // 200 x 100 times 720/200 = 3.6. Fitted from its 5 x 5 size the element would have come out as
    // 720 x 720, so the native size must be taken first.
    EXPECT_EQ((Vec2{720, 360}), rt->sizeDelta);
}

TEST_F(Fitting, ASpriteSpansTheOrthographicCamerasViewHeight) {
    Node* camNode = engine.CreateNode("Camera");
    auto* camera = camNode->AddComponent<Camera>();
    // The orthographic size is half the view height, so the view is 10 units high and the sprite
    // needs 10 / 2.5 = 4.
    camera->orthographicSize = 5;
    Node* n = engine.CreateNode("sprite");
    auto* sr = n->AddComponent<SpriteRenderer>();
    sr->sprite = SpriteOf(100, 250);  // 2.5 units high at 100 pixels per unit
    auto* suit = n->AddComponent<SuitScreen>();
    suit->m_ObjType = ObjType::SpriteRenderer;
    suit->Setup();
    EXPECT_EQ((Vec3{4, 4, 1}), n->localScale());

    // Through another node's camera; a perspective camera leaves the sprite alone.
    Node* other = engine.CreateNode("Other");
    auto* perspective = other->AddComponent<Camera>();
    perspective->orthographic = false;
    suit->m_Param0 = other;
    // Back to 1 so that a sprite left alone can be told from one scaled to 4 again.
    n->SetLocalScale({1, 1, 1});
    suit->Setup();
    EXPECT_EQ((Vec3{1, 1, 1}), n->localScale());

    sr->sprite = SpriteOf(100, 0);  // no height: left as it was
    // Returns to the orthographic camera, so the missing height alone accounts for the unchanged
    // scale.
    suit->m_Param0 = nullptr;
    suit->Setup();
    EXPECT_EQ((Vec3{1, 1, 1}), n->localScale());
}

TEST_F(Fitting, WhatIsMissingIsAWarningAndTheElementStays) {
    struct Case {
        const char* what;
        int objType;
        bool camera;
        const char* warning;
    };
    // The second row's node lacks a SpriteRenderer as well as a camera, and the camera's warning
    // is the one expected. The third row adds a camera to get as far as the missing renderer.
    const Case cases[] = {
        {"no graphic", ObjType::UI_Graphic, true, "****** SuitScreen not a graphic ui !"},
        {"no camera", ObjType::SpriteRenderer, false, "****** SuitScreen has not camera !"},
        {"no sprite renderer", ObjType::SpriteRenderer, true, "****** SuitScreen not a SpriteRenderer !"},
    };
    for (const Case& c : cases) {
        // A new engine per row keeps the cameras of other rows out of the "no camera" case.
        Engine local;
        if (c.camera) local.CreateNode("Camera")->AddComponent<Camera>();
        Node* n = local.CreateNode("plain");
        auto* rt = n->AddComponent<RectTransform>();
        rt->sizeDelta = {10, 10};
        auto* suit = n->AddComponent<SuitScreen>();
        suit->m_ObjType = c.objType;
        suit->m_Type = SuitType::Stretch;
        test::ConsoleCapture console;
        suit->Setup();
        EXPECT_TRUE(console.Contains(c.warning)) << c.what;
        EXPECT_EQ((Vec2{10, 10}), rt->sizeDelta) << c.what;
        EXPECT_EQ((Vec3{1, 1, 1}), n->localScale()) << c.what;
    }
}

// A UI root whose normal layer is `layer` in size, with a background below it.
struct BackgroundScene {
    Node* root = nullptr;
    RectTransform* background = nullptr;
    // The root and its normal layer get the same size, and the layer is assigned to UIRoot by
    // hand. The nodes belong to the engine passed in, which must outlive this struct's pointers.
    BackgroundScene(Engine& engine, Vec2 layer) {
        root = engine.CreateNode("UIRoot");
        root->AddComponent<RectTransform>()->sizeDelta = layer;
        auto* ui = root->AddComponent<UIRoot>();
        Node* normal = engine.CreateNode("NormalLayer", root);
        normal->AddComponent<RectTransform>()->sizeDelta = layer;
        ui->m_NormalLayer = normal;
        Node* bg = engine.CreateNode("bg", normal);
        background = bg->AddComponent<RectTransform>();
    }
};

TEST_F(Fitting, ABackgroundCoversTheNormalLayerInWholeNumbers) {
    struct Case {
        const char* what;
        Vec2 layer;
        Vec2 picture;
        Vec2 want;
    };
    // A 2048 x 1024 picture on a 720 x 1600 layer is scaled to height 1600, so it is 3200 wide and
    // overlaps the sides. In the rounding row the width goes up first, 720.5 to 721, and the
    // height follows from it: 721 * 1920 / 1080 = 1281.8, so 1282. Using 720.5 would have given
    // 1281.
    const Case cases[] = {
        {"wider picture: full height", {720, 1600}, {2048, 1024}, {3200, 1600}},
        {"taller picture: full width", {720, 1280}, {1080, 2400}, {720, 1600}},
        {"rounded up", {720.5f, 1280}, {1080, 1920}, {721, 1282}},
        {"zero picture height: left alone", {720, 1600}, {2048, 0}, {7, 7}},
        {"zero layer width: left alone", {0, 1600}, {2048, 1024}, {7, 7}},
    };
    for (const Case& c : cases) {
        Engine local;
        BackgroundScene scene(local, c.layer);
        // A size no fit here produces, so an untouched background is recognised.
        scene.background->sizeDelta = {7, 7};
        auto* scaler = scene.background->node()->AddComponent<UIBGScaler>();
        scaler->textureOriginSize = c.picture;
        local.Step(1 / 60.0);
        EXPECT_EQ(c.want, scene.background->sizeDelta) << c.what;
    }
}

TEST_F(Fitting, ABackgroundRefitsInItsFirstThreeFramesOnly) {
    BackgroundScene scene(engine, {720, 1600});
    // The picture size stays at its default, which the wanted sizes show to be twice as wide as
    // high.
    scene.background->node()->AddComponent<UIBGScaler>();
    auto* layer = scene.root->FindChild("NormalLayer")->GetComponent<RectTransform>();
    engine.Step(1 / 60.0);
    EXPECT_EQ((Vec2{3200, 1600}), scene.background->sizeDelta);
    layer->sizeDelta = {720, 1000};  // layout settles in the second frame
    engine.Step(1 / 60.0);
    EXPECT_EQ((Vec2{2000, 1000}), scene.background->sizeDelta);
    // Uses up the third and last refit while the layer is still 1000 high; the change to 500 comes
    // after it and must be ignored.
    engine.Step(1 / 60.0);
    layer->sizeDelta = {720, 500};  // after the third frame nothing follows
    engine.Step(1 / 60.0);
    EXPECT_EQ((Vec2{2000, 1000}), scene.background->sizeDelta);
}

TEST_F(Fitting, MyScalerScalesASpriteToPixelsWhenEnabled) {
    Node* n = engine.CreateNode("sprite");
    auto* sr = n->AddComponent<SpriteRenderer>();
    // The sprite is set before the scaler is added, because scaling happens when the component
    // becomes enabled. 50 x 200 pixels scaled by 2 and 0.5 come to 100 x 100.
    sr->sprite = SpriteOf(50, 200);
    auto* scaler = n->AddComponent<MyScaler>();
    EXPECT_EQ((Vec3{2, 0.5f, 1}), n->localScale());
    // The new width is read only on enabling, hence the switch off and on: 25/50 = 0.5 for x, with
    // y as before.
    scaler->SetEnabled(false);
    scaler->m_Width = 25;
    scaler->SetEnabled(true);
    EXPECT_EQ((Vec3{0.5f, 0.5f, 1}), n->localScale());

    Node* empty = engine.CreateNode("empty");
    // A zero width cannot be divided by, and the whole scale stays at 3, including the height that
    // could have been worked out.
    empty->AddComponent<SpriteRenderer>()->sprite = SpriteOf(0, 10);
    empty->SetLocalScale({3, 3, 3});
    empty->AddComponent<MyScaler>();
    EXPECT_EQ((Vec3{3, 3, 3}), empty->localScale());
}

}  // namespace
}  // namespace cove

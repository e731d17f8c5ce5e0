// Widget scenes drawn by the GLES backend on Mesa's software rasteriser and
// compared with golden images (tests/render/golden.h): a table view
// scrolled mid-row behind its mask, the sea surface in the 2D scene, and
// sprites whose sorting layers (not their place in the scene) stack them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/layout_group.h"
#include "engine/scene_2d.h"
#include "engine/scroll_rect.h"
#include "engine/sorting_layers.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "render/gl_context.h"
#include "render/screen_renderer.h"
#include "tests/render/golden.h"
#include "widgets/cc_table_view.h"
#include "widgets/sea_renderer.h"

namespace cove {
namespace {

constexpr int kWidth = 360, kHeight = 640;

struct GlWidgetGoldens : ::testing::Test {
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
    // A node at a rectangle of its parent's bottom-left corner.
    Node* Place(const std::string& name, Node* parent, Rect r) {
        Node* n = engine->CreateNode(name, parent);
        auto* rt = n->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        rt->anchoredPosition = {r.x, r.y};
        rt->sizeDelta = {r.width, r.height};
        return n;
    }
    render::ReadBackImage Frame() {
        EXPECT_TRUE(renderer->DrawNow());
        return renderer->ReadScreen();
    }
    // The pixel at (x, y) counted from the screen's bottom-left corner.
    static Color32 PixelAt(const render::ReadBackImage& image, int x, int y) {
        size_t at = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4;
        return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
    }
};

// Rows of one length, each cell a plain image of its own colour.
struct ColouredRows : ITableViewDataSource {
    Engine* engine = nullptr;
    std::vector<Color> colours;
    float length = 60;

    int GetNumberOfRowsForTableView(CCTableView*) override { return static_cast<int>(colours.size()); }
    Vec2 GetSizeForRowInTableView(CCTableView*, int) override { return {240, length}; }
    CCTableViewCell* GetCellForRowInTableView(CCTableView* table, int row) override {
        CCTableViewCell* cell = table->GetReusableCell();
        if (!cell) {
            Node* n = engine->CreateNode("cell");
            n->AddComponent<RectTransform>()->sizeDelta = {240, length};
            n->AddComponent<Image>();
            cell = n->AddComponent<CCTableViewCell>();
        }
        cell->node()->SetName("row " + std::to_string(row));
        cell->GetComponent<Image>()->color = colours[static_cast<size_t>(row) % colours.size()];
        return cell;
    }
    void HideCellForVisibleCells(CCTableViewCell*, int) override {}
    void ScrollRectOnValueChanged(Vec2) override {}
    void ReloadFinished(CCTableView*) override {}
};

TEST_F(GlWidgetGoldens, TableViewScrolledMidRowShowsOnlyWhatItsMaskLetsThrough) {
    // A light backdrop, so that a row drawn outside the viewport would show.
    Place("Backdrop", canvas, {0, 0, kWidth, kHeight})->AddComponent<Image>()->color = {0.85f, 0.85f, 0.8f, 1};
    Node* list = Place("List", canvas, {60, 170, 240, 300});
    Node* viewport = engine->CreateNode("Viewport", list);
    auto* vrt = viewport->AddComponent<RectTransform>();
    vrt->anchorMin = {0, 0};
    vrt->anchorMax = {1, 1};
    vrt->sizeDelta = {0, 0};
    viewport->AddComponent<Image>()->color = {0.2f, 0.2f, 0.25f, 1};
    viewport->AddComponent<Mask>();
    Node* content = engine->CreateNode("Content", viewport);
    auto* crt = content->AddComponent<RectTransform>();
    crt->anchorMin = {0, 1};
    crt->anchorMax = {1, 1};
    crt->pivot = {0.5f, 1};
    crt->sizeDelta = {0, 0};
    auto* group = content->AddComponent<VerticalLayoutGroup>();
    group->spacing = 0;
    group->childForceExpandWidth = true;  // cells as wide as the list
    auto* scroll = list->AddComponent<ScrollRect>();
    scroll->content = crt;
    scroll->viewport = vrt;
    scroll->horizontal = false;
    scroll->vertical = true;
    auto* table = list->AddComponent<CCTableView>();

    ColouredRows rows;
    rows.engine = engine.get();
    rows.colours = {{0.9f, 0.2f, 0.2f, 1}, {0.2f, 0.75f, 0.3f, 1}, {0.2f, 0.4f, 0.95f, 1},
                    {0.95f, 0.8f, 0.1f, 1}, {0.7f, 0.3f, 0.85f, 1}, {0.1f, 0.8f, 0.8f, 1},
                    {0.95f, 0.5f, 0.1f, 1}, {0.5f, 0.5f, 0.5f, 1}};
    rows.colours.resize(24, Color{});
    for (size_t i = 8; i < rows.colours.size(); ++i) rows.colours[i] = rows.colours[i % 8];
    table->SetDataSource(&rows);
    engine->Step(1 / 60.0);
    table->SetScrollY(150);  // rows of 60: row 2 is cut in half at the viewport's top edge
    engine->Step(1 / 60.0);
    engine->Step(1 / 60.0);
    ASSERT_FLOAT_EQ(table->scrollY(), 150);

    render::ReadBackImage image = Frame();
    EXPECT_EQ(test::CompareWithGolden("table_view_mid_scroll", image), "");
    // Just above and below the viewport only the backdrop shows: the cut row
    // and the rows past the bottom edge are clipped.
    for (int x : {70, 180, 290}) {
        EXPECT_NEAR(PixelAt(image, x, 472).r, 217, 2) << "above the viewport at x " << x;
        EXPECT_NEAR(PixelAt(image, x, 166).r, 217, 2) << "below the viewport at x " << x;
    }
}

TEST_F(GlWidgetGoldens, SeaSurfaceFadesRowByRowInTheScene) {
    Node* cam = engine->CreateNode("Main Camera");
    cam->SetLocalPosition({0, 0, -10});
    cam->AddComponent<Camera>()->orthographicSize = kHeight / 2.0f;  // one pixel a unit
    Node* node = engine->CreateNode("Sea");
    auto* sea = node->AddComponent<SeaRenderer>();
    sea->seaWidth = 3;
    sea->seaHeight = 5;
    sea->seaAttenuation = 0.12f;  // from 0.4 at the bottom edge to 1 at the top
    sea->seaWaveAmplitude = 0;    // no wave: the frame does not depend on the clock
    sea->seaColor = {0.1f, 0.55f, 0.75f, 1};
    engine->Step(1 / 60.0);
    ASSERT_TRUE(sea->seaMesh);

    render::ReadBackImage image = Frame();
    EXPECT_EQ(test::CompareWithGolden("sea_surface", image), "");
    // Brighter towards the top edge, where the fade reaches 1.
    EXPECT_GT(PixelAt(image, 180, 540).b, PixelAt(image, 180, 100).b + 40);
}

TEST_F(GlWidgetGoldens, SortingLayersNotSceneOrderStackOverlappingSprites) {
    SortingLayers saved = SortingLayers::Current();
    SortingLayers::SetCurrent(*SortingLayers::Parse(
        R"([{"id": 3, "name": "Top", "order": 5}, {"id": 0, "name": "Default", "order": 0},
            {"id": 2, "name": "Bottom", "order": -5}])"));
    // A white square with a dark 3-pixel rim, 32 pixels at 20 a unit: 160 screen pixels.
    std::vector<uint8_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool rim = x < 3 || y < 3 || x >= 29 || y >= 29;
            uint8_t v = rim ? 40 : 255;
            size_t at = (static_cast<size_t>(y) * 32 + x) * 4;
            px[at] = px[at + 1] = px[at + 2] = v, px[at + 3] = 255;
        }
    auto square = Sprite::FromTexture(std::make_shared<Texture>("square", 32, 32, std::move(px)));
    square->SetPixelsPerUnit(20);
    auto add = [&](const std::string& name, Vec3 at, int layer, int order, Color color) {
        Node* n = engine->CreateNode(name);
        n->SetLocalPosition(at);
        auto* sr = n->AddComponent<SpriteRenderer>();
        sr->sprite = square;
        sr->color = color;
        sr->SetSortingLayerID(layer);
        sr->SetSortingOrder(order);
    };
    // Made top first and with sorting orders against their layers: only the
    // layers' order puts red on green on blue.
    add("top", {0.5f, 0.5f, 0}, 3, -100, {0.9f, 0.2f, 0.2f, 1});
    add("middle", {0, 0, 0}, 0, 0, {0.2f, 0.8f, 0.3f, 1});
    add("bottom", {-0.5f, -0.5f, 0}, 2, 100, {0.2f, 0.3f, 0.9f, 1});

    render::ReadBackImage image = Frame();
    SortingLayers::SetCurrent(saved);
    EXPECT_EQ(test::CompareWithGolden("sorting_layer_sprites", image), "");
    // The sprites' centres: 100 pixels a unit about the screen's centre.
    Color32 overlapTopMiddle = PixelAt(image, 180 + 30, 320 + 30);
    Color32 overlapMiddleBottom = PixelAt(image, 120, 260);
    EXPECT_GT(overlapTopMiddle.r, 200) << "red over green";
    EXPECT_GT(overlapMiddleBottom.g, 180) << "green over blue";
    EXPECT_LT(overlapMiddleBottom.b, 100) << "green over blue";
}

}  // namespace
}  // namespace cove

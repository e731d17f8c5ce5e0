// The tutorial grid: cells fading in, moving, fading out and going away.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "widgets/tutorial_block.h"

namespace cove {
namespace {

using Grid = std::vector<std::vector<float>>;

struct TutorialBlockTest : ::testing::Test {
    Engine engine;
    TutorialBlock* block = nullptr;
    Node* canvas = nullptr;

    void SetUp() override {
        canvas = engine.CreateNode("Grid");
        canvas->AddComponent<RectTransform>();
        auto* c = canvas->AddComponent<Canvas>();
        Node* holder = engine.CreateNode("Tutorial");
        block = holder->AddComponent<TutorialBlock>();
        block->m_Canvas = c;
        auto tex = std::make_shared<Texture>("grid", 64, 32, std::vector<uint8_t>(64 * 32 * 4, 255));
        block->m_SpGrid = Sprite::FromTexture(tex);
        engine.Step(0.05);  // the first frame has no frame time
    }
    Node* Cell(const char* name) { return canvas->FindChild(name); }
    float Alpha(const char* name) { return Cell(name)->GetComponent<Image>()->color.a; }
    Vec2 Position(const char* name) { return Cell(name)->GetComponent<RectTransform>()->anchoredPosition; }
    void Seconds(double s) {
        for (double t = 0; t < s - 1e-9; t += 0.05) engine.Step(0.05);
    }
};

TEST_F(TutorialBlockTest, CellsFadeInMoveAndFadeOutAsTheGridSays) {
    block->SetGrids(Grid{{3, 1, 10, 20}, {5, 1, 0, 0}});
    ASSERT_TRUE(Cell("3") && Cell("5"));
    EXPECT_EQ((Vec2{10, 20}), Position("3"));
    EXPECT_EQ((Vec3{10, 20, 0}), Cell("3")->localPosition());
    EXPECT_EQ((Vec2{0, 0}), Position("5"));
    auto* image = Cell("3")->GetComponent<Image>();
    EXPECT_FALSE(image->raycastTarget);
    EXPECT_EQ((Vec2{64, 32}), Cell("3")->GetComponent<RectTransform>()->sizeDelta);  // native size
    EXPECT_EQ(0, Alpha("3"));
    Seconds(0.2);
    EXPECT_GT(Alpha("3"), 0);
    EXPECT_LT(Alpha("3"), 1);
    Seconds(0.3);
    EXPECT_EQ(1, Alpha("3"));

    block->SetGrids(Grid{{5, 1, 40, 0}});
    EXPECT_EQ((Vec2{40, 0}), Position("5"));
    EXPECT_EQ(1, Alpha("5"));  // moved, no new fade
    EXPECT_FALSE(Tweens::IsTweening(Cell("5")->GetComponent<Image>()));
    Seconds(0.2);
    ASSERT_TRUE(Cell("3"));
    EXPECT_GT(Alpha("3"), 0);
    EXPECT_LT(Alpha("3"), 1);
    Seconds(0.3);
    EXPECT_FALSE(Cell("3"));

    block->SetGrids(Grid{{5, 0, 0, 0}});
    Seconds(0.5);
    EXPECT_FALSE(Cell("5"));
    EXPECT_EQ(0u, canvas->ChildCount());
}

TEST_F(TutorialBlockTest, NoneRemovesEveryCellAtOnceAndAnEmptyGridChangesNothing) {
    block->SetGrids(Grid{{1, 1, 0, 0}, {2, 1, 5, 5}});
    block->SetGrids(Grid{});
    EXPECT_EQ(2u, canvas->ChildCount());
    block->SetGrids(std::nullopt);
    EXPECT_EQ(0u, canvas->ChildCount());
    Seconds(0.5);  // the fades that were running end quietly
    EXPECT_EQ(0u, canvas->ChildCount());
}

TEST_F(TutorialBlockTest, ACellShownAgainWhileFadingOutStaysAndFadesBackIn) {
    block->SetGrids(Grid{{3, 1, 0, 0}});
    Seconds(0.5);
    block->SetGrids(Grid{{3, 0, 0, 0}});
    Seconds(0.2);
    block->SetGrids(Grid{{3, 1, 7, 8}});
    Seconds(0.5);
    ASSERT_TRUE(Cell("3"));
    EXPECT_EQ(1, Alpha("3"));
    EXPECT_EQ((Vec2{7, 8}), Position("3"));
    EXPECT_EQ(1u, canvas->ChildCount());
}

TEST_F(TutorialBlockTest, ACellDestroyedElsewhereWhileFadingOutLeavesNoTraceForItsSuccessor) {
    block->SetGrids(Grid{{3, 1, 0, 0}});
    Seconds(0.5);
    block->DoShowHide(3, true, 0, 0);
    engine.DestroyImmediate(Cell("3"));  // a script clears the canvas its own way
    for (int round = 0; round < 3; ++round) {
        block->SetGrids(Grid{{3, 1, 0, 0}});
        Seconds(0.5);
        ASSERT_TRUE(Cell("3"));
        block->SetGrids(Grid{{3, 0, 0, 0}});
        Seconds(0.5);
        EXPECT_FALSE(Cell("3")) << "round " << round;
    }
}

TEST_F(TutorialBlockTest, AChildWhoseNameIsNotANumberIsNeverACell) {
    engine.CreateNode("label", canvas)->AddComponent<Image>();
    block->SetGrids(Grid{{4, 1, 0, 0}});  // "label" reads as id 0, and no cell "0" exists
    Seconds(0.45);
    EXPECT_TRUE(Cell("label"));
    EXPECT_EQ(1, Cell("label")->GetComponent<Image>()->color.a);
    EXPECT_TRUE(Cell("4"));
}

TEST_F(TutorialBlockTest, ItsCameraDrawsIntoTheRenderTextureFromTheFirstFrame) {
    auto* camera = engine.CreateNode("GridCamera")->AddComponent<Camera>();
    Node* gridNode = engine.CreateNode("Grid2");
    gridNode->AddComponent<RectTransform>();
    auto* grid = gridNode->AddComponent<Canvas>();
    auto* fresh = engine.CreateNode("Tutorial2")->AddComponent<TutorialBlock>();
    fresh->m_Camera = camera;
    fresh->m_Canvas = grid;
    fresh->m_RenderTexture = Texture::CreateRenderTexture("mask", 8, 8);
    EXPECT_FALSE(camera->targetTexture);
    engine.Step(1 / 60.0);
    EXPECT_EQ(fresh->m_RenderTexture, camera->targetTexture);
    EXPECT_EQ(8, camera->pixelWidth());
    EXPECT_EQ(Canvas::ScreenSpaceCamera, grid->renderMode) << "the grid leaves the screen for the texture";
    EXPECT_EQ(camera, grid->worldCamera.Get());
    EXPECT_EQ(camera, grid->TargetCamera());
    EXPECT_EQ((Vec2{8, 8}), grid->PixelSize());
}

// A grid canvas that its template already gave a render mode keeps it and its camera.
TEST_F(TutorialBlockTest, AGridCanvasTiedByItsTemplateIsLeftAsItIs) {
    auto* camera = engine.CreateNode("GridCamera")->AddComponent<Camera>();
    auto* other = engine.CreateNode("OtherCamera")->AddComponent<Camera>();
    auto* grid = canvas->GetComponent<Canvas>();
    grid->renderMode = Canvas::WorldSpace;
    grid->worldCamera = other;
    auto* fresh = engine.CreateNode("Tutorial2")->AddComponent<TutorialBlock>();
    fresh->m_Camera = camera;
    fresh->m_Canvas = grid;
    fresh->m_RenderTexture = Texture::CreateRenderTexture("mask", 8, 8);
    engine.Step(1 / 60.0);
    EXPECT_EQ(Canvas::WorldSpace, grid->renderMode);
    EXPECT_EQ(other, grid->worldCamera.Get());
}

}  // namespace
}  // namespace cove

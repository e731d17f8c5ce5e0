#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "tests/support/ui_screen.h"

namespace cove {
namespace {

// Records the pointer events it takes.
class PointerLog : public Component,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public DragHandler {
    COVE_COMPONENT(PointerLog)
public:
    std::vector<std::string> events;
    void OnPointerDown(const PointerEvent&) override { events.push_back("down"); }
    void OnPointerUp(const PointerEvent&) override { events.push_back("up"); }
    void OnPointerEnter(const PointerEvent&) override { events.push_back("enter"); }
    void OnPointerExit(const PointerEvent&) override { events.push_back("exit"); }
    void OnBeginDrag(const PointerEvent&) override { events.push_back("begin"); }
    void OnDrag(const PointerEvent& e) override {
        events.push_back("drag " + std::to_string(static_cast<int>(e.delta.x)));
    }
    void OnEndDrag(const PointerEvent&) override { events.push_back("end"); }
};
COVE_REGISTER_PROGRAM_COMPONENT(PointerLog) {}

// A 720 x 1280 screen with a canvas scaled from a 360 x 640 design.
class PointerEvents : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseFakeScreen();
        canvas = test::AddCanvas(engine, "UIRoot");
        auto* scaler = canvas->AddComponent<CanvasScaler>();
        scaler->referenceResolution = {360, 640};
    }
    void TearDown() override { Services::Reset(); }

    // A box of `size` UI units at `pos` from the parent's centre.
    Node* Box(const char* name, Node* parent, Vec2 pos, Vec2 size) {
        return test::AddBox(engine, name, parent, size, pos);
    }

    Engine engine;
    EventSystem events{engine};
    Node* canvas = nullptr;
};

TEST_F(PointerEvents, RectanglesMapToScreenPixels) {
    Node* box = Box("box", canvas, {-80, 0}, {100, 50});
    Node* corner = engine.CreateNode("corner", canvas);
    auto* rt = corner->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {1, 1};
    rt->pivot = {1, 1};
    rt->sizeDelta = {20, 10};
    EXPECT_EQ(events.ScreenRect(*box), (Rect{100, 590, 200, 100}));
    EXPECT_EQ(events.ScreenRect(*corner), (Rect{680, 1260, 40, 20}));
    box->SetLocalScale({0.5f, 0.5f, 1});
    EXPECT_EQ(events.ScreenRect(*box), (Rect{150, 615, 100, 50}));
}

TEST_F(PointerEvents, HitsLaterSiblingsAndHigherCanvasesFirstAndRespectMasksAndGroups) {
    Node* back = Box("back", canvas, {0, 0}, {200, 200});
    Node* front = Box("front", canvas, {0, 0}, {100, 100});
    const Vec2 centre{360, 640};
    EXPECT_EQ(events.RaycastAll(centre), (std::vector<Node*>{front, back}));

    Node* popup = engine.CreateNode("popup", canvas);
    popup->AddComponent<RectTransform>()->sizeDelta = {50, 50};
    auto* top = popup->AddComponent<Canvas>();
    top->overrideSorting = true;
    top->sortingOrder = 10;
    Node* inPopup = Box("inPopup", popup, {0, 0}, {40, 40});
    popup->SetSiblingIndex(0);  // first in order, but its canvas sorts above
    EXPECT_EQ(events.RaycastAll(centre).front(), inPopup);

    popup->SetActive(false);
    front->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(events.RaycastAll(centre), (std::vector<Node*>{back}));

    back->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_TRUE(events.RaycastAll(centre).empty());

    Node* clip = Box("clip", canvas, {0, 0}, {20, 20});
    clip->AddComponent<Mask>();
    Node* wide = Box("wide", clip, {0, 0}, {300, 300});
    EXPECT_EQ(events.RaycastAll({360, 640}).front(), wide);
    EXPECT_EQ(events.RaycastAll({360 + 100, 640}), std::vector<Node*>{}) << "outside the mask";
}

// A canvas that a camera draws into a texture is not on the screen: its
// nodes take no screen touches, and they are laid out in the texture's pixels.
TEST_F(PointerEvents, CanvasesDrawnIntoATextureTakeNoScreenTouches) {
    Node* grid = test::AddCanvas(engine, "Grid");
    Node* cell = Box("cell", grid, {0, 0}, {100, 100});
    auto* camera = engine.CreateNode("GridCamera")->AddComponent<Camera>();
    auto* gridCanvas = grid->GetComponent<Canvas>();
    gridCanvas->renderMode = Canvas::ScreenSpaceCamera;
    gridCanvas->worldCamera = camera;
    const Vec2 centre{360, 640};
    EXPECT_EQ(events.RaycastAll(centre), std::vector<Node*>{cell}) << "a camera drawing to the screen";
    camera->targetTexture = Texture::CreateRenderTexture("mask", 200, 100);
    EXPECT_TRUE(events.RaycastAll(centre).empty());
    EXPECT_EQ(gridCanvas->PixelSize(), (Vec2{200, 100}));
    EXPECT_EQ(events.ScreenRect(*cell), (Rect{50, 0, 100, 100})) << "texture pixels";
    gridCanvas->renderMode = Canvas::ScreenSpaceOverlay;
    EXPECT_EQ(events.RaycastAll(centre), std::vector<Node*>{cell}) << "an overlay ignores the camera";
}

TEST_F(PointerEvents, PressAndReleaseOverAButtonClickItOnce) {
    Node* node = Box("btn", canvas, {0, 0}, {100, 100});
    auto* button = node->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    events.PointerDown(0, {360, 640});
    EXPECT_TRUE(events.IsPointerOverUI(0));
    events.PointerUp(0, {370, 650});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(events.IsPointerOverUI(0));

    events.PointerDown(0, {360, 640});
    events.PointerUp(0, {10, 10});  // released elsewhere: no click
    events.PointerDown(0, {10, 10});
    events.PointerUp(0, {360, 640});  // pressed elsewhere: no click
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerEvents, HandlersOnAncestorsTakeEventsAndDragsSuppressTheClick) {
    Node* list = Box("list", canvas, {0, 0}, {300, 300});
    auto* log = list->AddComponent<PointerLog>();
    Node* cell = Box("cell", list, {0, 0}, {100, 100});
    auto* button = cell->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    events.PointerDown(1, {360, 640});
    events.PointerMove(1, {364, 640});  // under the threshold
    events.PointerMove(1, {390, 640});
    events.PointerMove(1, {400, 640});
    events.PointerUp(1, {400, 640});
    EXPECT_EQ(log->events, (std::vector<std::string>{"enter", "down", "begin", "drag 26", "drag 10", "up",
                                                     "end", "exit"}));
    EXPECT_EQ(clicks, 0);
}

TEST_F(PointerEvents, AHandlerThatSendsPointerEventsHasThemSentAfterItsOwnEvent) {
    Node* first = Box("first", canvas, {0, -100}, {100, 100});
    Node* second = Box("second", canvas, {0, 100}, {100, 100});
    auto* log = second->AddComponent<PointerLog>();
    std::vector<std::string> seen;
    first->AddComponent<Button>()->onClick.AddListener([&] {
        seen.push_back("first");
        // A tutorial's script taps the next button from inside a click, on the same pointer.
        events.PointerDown(0, {360, 640 + 200});
        events.PointerUp(0, {360, 640 + 200});
        seen.push_back("first done");
    });
    second->AddComponent<Button>()->onClick.AddListener([&] { seen.push_back("second"); });
    events.PointerDown(0, {360, 640 - 200});
    events.PointerUp(0, {360, 640 - 200});
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first done", "second"}));
    EXPECT_EQ(log->events, (std::vector<std::string>{"enter", "down", "up", "exit"}));
    EXPECT_FALSE(events.IsPressed(0));
}

}  // namespace
}  // namespace cove

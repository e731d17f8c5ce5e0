/*
 * Checks scrolling, column layout and relative tweens on small scenes built in code. Most tests
 * build a scene, set a position, a velocity or pointer events, call Engine::Step to let time pass
 * and then compare positions. MakeScroll supplies the viewport for the scrolling tests, where a
 * growing y moves the content up and shows what lies further down. Expected values follow from the
 * sizes chosen there: 1000 of content in a window of 400 leaves 600 to scroll.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/layout_element.h"
#include "engine/layout_group.h"
#include "engine/scroll_rect.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"

namespace cove {
namespace {

class ScrollTest : public ::testing::Test {
protected:
    // Services is process-wide, so each test installs its own fake app and TearDown resets it for
    // the next one.
    void SetUp() override { Services::SetApp(std::make_shared<FakeAppServices>()); }
    void TearDown() override { Services::Reset(); }

    // A 400 x 400 viewport over a content 1000 high.
    ScrollRect* MakeScroll(Engine& engine) {
        Node* canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        Node* view = engine.CreateNode("View", canvas);
        view->AddComponent<RectTransform>()->sizeDelta = {400, 400};
        view->AddComponent<Image>();
        Node* content = engine.CreateNode("Content", view);
        auto* c = content->AddComponent<RectTransform>();
        // The content stretches across the view's width and hangs from its top edge, so
        // anchoredPosition.y is 0 at the top of the scroll range and 600 at its end.
        c->anchorMin = {0, 1};
        c->anchorMax = {1, 1};
        c->pivot = {0.5f, 1};
        // With stretched anchors the x part is added to the parent's width, so 0 means exactly as
        // wide as the view.
        c->sizeDelta = {0, 1000};
        auto* scroll = view->AddComponent<ScrollRect>();
        scroll->content = c;
        scroll->horizontal = false;
        return scroll;
    }
};

// Content let go at one speed travels the same way in the same time at any
// frame rate: the slowing and the spring are integrated exactly.
TEST_F(ScrollTest, InertiaAndTheSpringBackDoNotDependOnTheFrameRate) {
    struct Run {
        float afterInertia;
        float afterSpring;
    };
    // Plays the same half second of inertia and tenth of a second of spring at a given frame rate,
    // in an engine of its own so that the runs share no state.
    auto run = [this](int fps) {
        Engine engine;
        ScrollRect* scroll = MakeScroll(engine);
        // One frame passes before the velocity is set, so the first-frame work of the new scene is
        // not part of the measured motion.
        engine.Step(1.0 / fps);
        scroll->SetVelocity({0, 500});
        // Half a second in both runs: 15 steps at 30 fps, 60 steps at 120 fps. The later loop
        // takes 3 and 12 steps for 0.1 s.
        for (int i = 0; i < fps / 2; ++i) engine.Step(1.0 / fps);
        float afterInertia = scroll->content.Get()->anchoredPosition.y;
        // Without this the speed left from the inertia part would carry over into the spring part.
        scroll->StopMovement();
        scroll->content.Get()->anchoredPosition.y = -100;  // pulled past the top
        for (int i = 0; i < fps / 10; ++i) engine.Step(1.0 / fps);
        return Run{afterInertia, scroll->content.Get()->anchoredPosition.y};
    };
    Run slow = run(30), fast = run(120);
    // Unslowed, 500 units a second would give 250 in this time. The lower bound keeps the
    // comparison from passing with content that did not move at all.
    EXPECT_GT(slow.afterInertia, 100);
    EXPECT_NEAR(slow.afterInertia, fast.afterInertia, 0.05f);
    EXPECT_LT(slow.afterSpring, 0) << "still on the way back after 0.1 s";
    EXPECT_GT(slow.afterSpring, -100);
    EXPECT_NEAR(slow.afterSpring, fast.afterSpring, 0.05f);
}

TEST_F(ScrollTest, NormalisedPositionsMapTheScrollableLength) {
    Engine engine;
    ScrollRect* scroll = MakeScroll(engine);
    RectTransform* c = scroll->content.Get();
    struct Case {
        float set;
        float contentY;
        float read;
    };
    // Position 1 is the top and 0 the bottom, so y = (1 - position) * 600 and 0.5 gives 300.
    // Values outside 0 .. 1 are clamped. NAN comes after 7, when the content is already at the
    // top, and must leave it there.
    for (Case k : {Case{1, 0, 1}, Case{0, 600, 0}, Case{0.5f, 300, 0.5f}, Case{-3, 600, 0}, Case{7, 0, 1},
                   Case{NAN, 0, 1}}) {
        scroll->SetVerticalNormalizedPosition(k.set);
        EXPECT_FLOAT_EQ(c->anchoredPosition.y, k.contentY) << "set " << k.set;
        EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), k.read) << "set " << k.set;
    }
    // Every frame in which the content moved reports once.
    engine.Step(1.0 / 60);
    // The listener is added after a frame has passed, so the jumps made by the table above are not
    // reported to it.
    std::vector<float> reported;
    scroll->onValueChanged.AddListener([&reported](Vec2 p) { reported.push_back(p.y); });
    // Nothing moves in this frame or in the last one; only the frame after the set to 0.25 may
    // report.
    engine.Step(1.0 / 60);
    scroll->SetVerticalNormalizedPosition(0.25f);
    engine.Step(1.0 / 60);
    engine.Step(1.0 / 60);
    EXPECT_EQ(reported, (std::vector<float>{0.25f}));
}

// Writes each drag callback into a list owned by the test. The pointer must be set before an event
// arrives, because the handlers use it unchecked.
class DragWatcher : public Component, public DragHandler {
    COVE_COMPONENT(DragWatcher)
public:
    std::vector<std::string>* log = nullptr;
    void OnBeginDrag(const PointerEvent&) override { log->push_back("begin"); }
    void OnDrag(const PointerEvent&) override { log->push_back("drag"); }
    void OnEndDrag(const PointerEvent&) override { log->push_back("end"); }
};
COVE_REGISTER_PROGRAM_COMPONENT(DragWatcher) {}

// A drag reaches every drag handler of the node that takes it, in order.
TEST_F(ScrollTest, ADragReachesEveryDragHandlerOfItsNode) {
    Engine engine;
    ScrollRect* scroll = MakeScroll(engine);
    std::vector<std::string> log;
    scroll->node()->AddComponent<DragWatcher>()->log = &log;
    EventSystem& events = engine.Events();
    events.PointerDown(0, {540, 900});
    // The first move of 20 already begins the drag and is reported as a drag too, so two moves log
    // "begin", "drag", "drag".
    events.PointerMove(0, {540, 920});
    events.PointerMove(0, {540, 1020});
    events.PointerUp(0, {540, 1020});
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "drag", "drag", "end"}));
    // The finger went 120 from the press but the content only 100: it follows from 920, where the
    // drag began, to 1020.
    EXPECT_FLOAT_EQ(scroll->content.Get()->anchoredPosition.y, 100)
        << "the container moved with the finger too";
}

// One column to lay out. tops are distances down from the column's upper edge, and children, tops
// and heights must have equal lengths because the checks index them together.
struct LayoutCase {
    const char* what;
    float groupHeight;
    std::vector<LayoutSizes> children;  // min, preferred, flexible
    bool forceExpand;
    int alignment;
    std::vector<float> tops;
    std::vector<float> heights;
};

TEST_F(ScrollTest, AColumnShrinksGrowsAndAlignsItsChildren) {
    // With room to spare, children get their preferred heights and the free 50 goes to alignment,
    // to the flexible child (20 + 50 = 70) or, when forced, to both equally (45 and 55). At height
    // 60, between the minimums' 40 and the preferred 80, each child gets half of its range: 10 +
    // 20 / 2 = 20 and 30 + 20 / 2 = 40. Below the minimums the children keep them and overflow the
    // column.
    for (const LayoutCase& k : std::vector<LayoutCase>{
             {"room to spare, top",
              100,
              {{0, 20, 0}, {0, 30, 0}},
              false,
              LayoutGroup::UpperLeft,
              {0, 20},
              {20, 30}},
             {"room to spare, bottom",
              100,
              {{0, 20, 0}, {0, 30, 0}},
              false,
              LayoutGroup::LowerLeft,
              {50, 70},
              {20, 30}},
             {"centred", 100, {{0, 20, 0}, {0, 30, 0}}, false, LayoutGroup::MiddleCenter, {25, 45}, {20, 30}},
             {"flexible takes the rest",
              100,
              {{0, 20, 1}, {0, 30, 0}},
              false,
              LayoutGroup::LowerLeft,
              {0, 70},
              {70, 30}},
             {"forced to expand",
              100,
              {{0, 20, 0}, {0, 30, 0}},
              true,
              LayoutGroup::UpperLeft,
              {0, 45},
              {45, 55}},
             {"short: halfway to the minimums",
              60,
              {{10, 30, 0}, {30, 50, 0}},
              false,
              LayoutGroup::UpperLeft,
              {0, 20},
              {20, 40}},
             {"shorter than the minimums",
              10,
              {{10, 30, 0}, {30, 50, 0}},
              false,
              LayoutGroup::UpperLeft,
              {0, 10},
              {10, 30}}}) {
        Engine engine;
        Node* canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        Node* column = engine.CreateNode("Column", canvas);
        column->AddComponent<RectTransform>()->sizeDelta = {100, k.groupHeight};
        auto* group = column->AddComponent<VerticalLayoutGroup>();
        group->childForceExpandHeight = k.forceExpand;
        group->childAlignment = k.alignment;
        std::vector<RectTransform*> rects;
        for (const LayoutSizes& s : k.children) {
            Node* child = engine.CreateNode("child", column);
            rects.push_back(child->AddComponent<RectTransform>());
            auto* e = child->AddComponent<LayoutElement>();
            e->minHeight = s.min;
            e->preferredHeight = s.preferred;
            e->flexibleHeight = s.flexible;
        }
        // The sizes and positions are read only after a frame, in which the layout is applied.
        engine.Step(1.0 / 60);
        for (size_t i = 0; i < rects.size(); ++i) {
            RectTransform* r = rects[i];
            EXPECT_FLOAT_EQ(r->height(), k.heights[i]) << k.what << ", child " << i;
            // anchoredPosition places the pivot with y pointing up. Adding the part of the height
            // above the pivot gives the top edge, and the minus sign turns it into a distance
            // downwards. With a pivot of 0.5, a child 55 high at y -72.5 has its top at 45.
            EXPECT_FLOAT_EQ(-(r->anchoredPosition.y + r->height() * (1 - r->pivot.y)), k.tops[i])
                << k.what << ", child " << i;
        }
    }
}

TEST_F(ScrollTest, RelativeTweensAreFoundAndKilledByTheirTarget) {
    Engine engine;
    Node* node = engine.CreateNode("Mover");
    Node* other = engine.CreateNode("Other");
    node->SetLocalPosition({5, 0, 0});
    // Being relative, the end value is an offset: the node ends 100 above its start, not at y 100
    // as such.
    auto tween = Tweens::LocalMove(node, {0, 100, 0}, 1)->SetRelative()->SetEase(Ease::Linear);
    Tweens::Scale(node, {2, 2, 2}, 1);
    node->SetLocalPosition({10, 0, 0});  // it starts from where the node is when it begins
    EXPECT_EQ(Tweens::Find(node).size(), 2u);
    EXPECT_EQ(Tweens::Find(node).front(), tween);
    EXPECT_FALSE(Tweens::IsTweening(other));
    for (int i = 0; i < 30; ++i) engine.Step(1.0 / 60);
    // x stays 10, not 5, because the start is read when the tween begins. After 30 of 60 frames
    // the linear move is about halfway.
    Vec3 p = node->localPosition();
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_NEAR(p.y, 50, 1);
    // Passing true finishes the tweens instead of leaving them in place; the move and the scale
    // make two.
    EXPECT_EQ(Tweens::Kill(node, true), 2);
    EXPECT_FLOAT_EQ(node->localPosition().y, 100) << "killed at its end: start + 100";
    EXPECT_FALSE(Tweens::IsTweening(node));
}

}  // namespace
}  // namespace cove

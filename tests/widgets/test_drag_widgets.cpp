/*
 * Tests who gets a drag that starts on a list's item, when drag listeners run relative to the
 * scrolling, and which touches pass a masked area. The fixture builds a scrolled list under the
 * canvas, and its Drag method sends pointer events with an engine step after each movement and
 * after the release, so the widgets are driven through the event system and not called directly.
 * Results are read from the content's anchoredPosition, from the click counters and from logs that
 * the callbacks fill.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/scroll_rect.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "tests/support/ui_screen.h"
#include "widgets/hole_mask.h"
#include "widgets/slider_rect.h"
#include "widgets/ui_drag.h"

namespace cove {
namespace {

constexpr double kFrame = 1.0 / 60;

// A 720 x 1280 screen; a canvas in pixels.
class DragWidgets : public test::UiScreenTest {
protected:
    // A vertical list 300 x 400 at the screen's centre, its 1000 high content
    // scrolled 300 down from the top.
    template <typename Scroll = ScrollRect>
    Scroll* List(Node*& item) {
        // The content hangs from the list's top edge, so anchoredPosition.y is the scroll offset:
        // the list's top is at y 840, the content's at 1140 and its bottom at 140. With 1000 - 400
        // = 600 to scroll, 300 leaves room both ways. The item covers x 260 to 460 and y 590 to
        // 690, so a press at (360, 640) lands on it.
        Node* list = Box("List", canvas, {300, 400});
        auto* scroll = list->AddComponent<Scroll>();
        scroll->horizontal = false;
        // Without inertia the content does not glide on after the release, so positions read after
        // the last step are exact.
        scroll->inertia = false;
        Node* contentNode = engine.CreateNode("Content", list);
        auto* content = contentNode->AddComponent<RectTransform>();
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, 1000};
        content->anchoredPosition = {0, 300};
        scroll->content = content;
        item = Box("Item", contentNode, {200, 100});  // at the content's centre: the list's
        return scroll;
    }
    // Each step is an offset from the press point, not from the step before, and gets a frame of
    // its own. The steps must not be empty, since the release happens at steps.back().
    void Drag(Vec2 from, const std::vector<Vec2>& steps) {
        EventSystem& events = engine.Events();
        events.PointerDown(0, from);
        for (Vec2 step : steps) {
            events.PointerMove(0, from + step);
            engine.Step(kFrame);
        }
        events.PointerUp(0, from + steps.back());
        engine.Step(kFrame);
    }
};

TEST_F(DragWidgets, UIDragDecidesByTheFirstMovementWhoseDragItIs) {
    struct Case {
        const char* what;
        std::vector<Vec2> steps;
        bool withScroll;
        int state;
        bool listMoved;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"12 down and 5 sideways scrolls the list",
         {{5, -12}, {5, -60}},
         true,
         UIDrag::kScrollDrag,
         true,
         {}},
        {"31 sideways drags the element",
         {{31, 0}, {60, -40}},
         true,
         UIDrag::kOwnDrag,
         false,
         {"begin", "drag", "drag", "end"}},
        {"a small start waits for the decision",
         {{8, 7}, {8, 20}, {8, 45}},
         true,
         UIDrag::kScrollDrag,
         true,
         {}},
        {"without a list it drags at once",
         {{0, -12}, {0, -40}},
         false,
         UIDrag::kOwnDrag,
         false,
         {"begin", "drag", "drag", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* item = nullptr;
        ScrollRect* scroll = List(item);
        auto* drag = item->AddComponent<UIDrag>();
        if (c.withScroll) drag->m_ScrollRect = scroll;
        // The axes have different thresholds: (5, -12) passes 10 in y and goes to the list, (31,
        // 0) passes 30 in x and goes to the element, and (8, 7) passes neither, so the decision
        // waits for (8, 20). Once made it holds: (60, -40) is still the element's drag.
        drag->m_DistanceX = 30;
        drag->m_DistanceY = 10;
        std::vector<std::string> calls;
        std::vector<std::string> unders;
        // The callbacks keep references to calls and unders, so both vectors must outlive the drag
        // component. kind is captured by value because it is a parameter that is gone once record
        // returns.
        auto record = [&](const char* kind) {
            return [&calls, &unders, kind](const PointerEventData& data, Node* under, float x, float y) {
                calls.push_back(kind);
                EXPECT_EQ(data.x, x);
                EXPECT_EQ(data.y, y);
                unders.push_back(under ? under->name() : "none");
            };
        };
        drag->m_BeginDrag = record("begin");
        drag->m_OnDrag = record("drag");
        drag->m_EndDrag = record("end");
        RectTransform* content = scroll->content.Get();
        // The first deciding movement raises begin and drag together, which is why two steps log
        // begin, drag, drag, end.
        Drag({360, 640}, c.steps);
        EXPECT_EQ(drag->m_DragState, c.state);
        EXPECT_EQ(content->anchoredPosition.y != 300, c.listMoved) << content->anchoredPosition.y;
        EXPECT_EQ(calls, c.calls);
        if (!unders.empty()) {
            EXPECT_EQ(unders.front(), "Item");
        }
        EXPECT_FALSE(scroll->Dragging()) << "the list's drag ended with the pointer's";
        // Every case builds its list at the same place, so the old one has to go before the next
        // press.
        engine.DestroyImmediate(scroll->node());
    }
}

// A press and release without movement still counts as a click, although the component also
// handles drags.
TEST_F(DragWidgets, UIDragStillTakesTaps) {
    Node* item = nullptr;
    List(item);
    auto* drag = item->AddComponent<UIDrag>();
    int clicks = 0;
    drag->onClick.AddListener([&] { ++clicks; });
    engine.Events().Click(0, {360, 640});
    EXPECT_EQ(clicks, 1);
}

TEST_F(DragWidgets, SliderRectRaisesItsDragsAfterScrollingAndDropsItsListenersWithItself) {
    Node* item = nullptr;
    auto* slider = List<SliderRect>(item);
    RectTransform* content = slider->content.Get();
    std::vector<std::string> log;
    // The token counts live closures: each of the three listeners holds a copy, which makes 4 with
    // the local one. Back at 1, the listeners were freed together with the component.
    auto token = std::make_shared<int>(0);
    slider->onBeginDrag.AddListener(
        [&, token](PointerEventData d) { log.push_back("begin " + std::to_string(int(d.y))); });
    slider->onDrag.AddListener([&, token](PointerEventData d) {
        log.push_back("drag " + std::to_string(int(content->anchoredPosition.y)));
        (void)d;
    });
    slider->onEndDrag.AddListener([&, token](PointerEventData) { log.push_back("end"); });
    // The drag begins at 640 + 20 = 660 and is measured from there, so the first drag still sees
    // the content at 300. The second is 690 - 660 = 30 further, which gives 330.
    Drag({360, 640}, {{0, 20}, {0, 50}});
    EXPECT_EQ(log, (std::vector<std::string>{"begin 660", "drag 300", "drag 330", "end"}))
        << "each drag reaches the listeners once the content has moved";
    EXPECT_EQ(token.use_count(), 4);
    engine.DestroyImmediate(slider);
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(DragWidgets, HoleMaskLetsTouchesThroughOnlyInsideTheHole) {
    Node* back = Box("Back", canvas, {720, 1280});
    int clicks = 0;
    back->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Node* hole = Box("Hole", canvas, {100, 100});  // x 310 .. 410, y 590 .. 690
    auto* mask = hole->AddComponent<HoleMask>();
    // The shade is a child of the hole but covers the whole screen in front of the button, so
    // without the mask it takes touches inside the hole as well.
    Box("Shade", hole, {720, 1280});
    auto topmost = [&](Vec2 p) {
        auto hits = engine.Events().RaycastAll(p);
        return hits.empty() ? std::string("none") : hits.front()->name();
    };
    struct Case {
        const char* what;
        Vec2 at;
        bool maskOn;
        const char* top;
        int clicks;
    };
    const Case cases[] = {
        {"inside the hole: through to the button", {360, 640}, true, "Back", 1},
        {"just outside the hole's edge: blocked", {309, 640}, true, "Shade", 0},
        {"outside the hole: blocked", {100, 100}, true, "Shade", 0},
        {"mask disabled, inside: the shade", {360, 640}, false, "Shade", 0},
        {"mask disabled, outside: the shade", {100, 100}, false, "Shade", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one mask and one counter, so both are set anew for each.
        mask->SetEnabled(c.maskOn);
        clicks = 0;
        EXPECT_EQ(topmost(c.at), c.top);
        engine.Events().Click(0, c.at);
        EXPECT_EQ(clicks, c.clicks);
    }
}

}  // namespace
}  // namespace cove

/*
 * Checks how pointer events become per-frame touches, and how events and raycasts find their
 * nodes. TouchInput collects presses, moves and releases as they arrive, and BeginFrame turns them
 * into the touches seen for one frame, each with a phase. The tests first drive TouchInput
 * directly, then go through an engine, where EventSystem feeds it and Engine::Step starts the
 * frame. The last tests send events to single nodes and cast rays through nested boxes with
 * filters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/touch_input.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "tests/support/ui_screen.h"

namespace cove {
namespace {

// One scripted finger. steps and counts have one entry per frame, while phases skips the frames in
// which no finger is seen and can therefore be shorter.
struct PhaseCase {
    const char* what;
    std::vector<std::string> steps;  // per frame: "p" press, "m" move, "r" release, "c" cancel, "-" nothing
    std::vector<int> counts;         // touchCount seen in each frame
    std::vector<TouchPhase> phases;  // phase of the one finger, where seen
};

TEST(TouchInput, PhasesFollowTheSourceOneFrameLate) {
    using P = TouchPhase;
    // A release is still seen for one frame as Ended before the finger goes away. Press and
    // release within a single frame give just that one Ended frame, so a quick tap is not lost.
    // Moving or releasing a finger that is not down adds nothing.
    const PhaseCase cases[] = {
        {"held still", {"p", "-", "r", "-"}, {1, 1, 1, 0}, {P::Began, P::Stationary, P::Ended}},
        {"dragged", {"p", "m", "m", "r", "-"}, {1, 1, 1, 1, 0}, {P::Began, P::Moved, P::Moved, P::Ended}},
        {"tapped between frames", {"pr", "-"}, {1, 0}, {P::Ended}},
        {"cancelled", {"p", "c", "-"}, {1, 1, 0}, {P::Began, P::Canceled}},
        {"moved while not down", {"m", "r", "-"}, {0, 0, 0}, {}},
    };
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        TouchInput input;
        float x = 10;
        std::vector<TouchPhase> seen;
        for (size_t frame = 0; frame < c.steps.size(); ++frame) {
            for (char op : c.steps[frame]) {
                if (op == 'p') input.Press(3, {x, 20});
                // x moves on with each step, so the position check below fails if a touch keeps an
                // old place.
                if (op == 'm') input.Move(3, {x += 5, 20});
                if (op == 'r') input.Release(3, {x, 20});
                if (op == 'c') input.Cancel(3);
            }
            // The steps above take effect here and not when they are called.
            input.BeginFrame();
            ASSERT_EQ(input.touchCount(), c.counts[frame]) << "frame " << frame;
            if (const Touch* t = input.GetTouch(0)) {
                EXPECT_EQ(t->fingerId, 3);
                EXPECT_EQ(t->position.x, x);
                seen.push_back(t->phase);
            }
        }
        EXPECT_EQ(seen, c.phases);
    }
}

TEST(TouchInput, KeepsFingersInPressOrderWithTheirMovement) {
    TouchInput input;
    input.Press(7, {1, 1});
    input.Press(2, {5, 5});
    input.BeginFrame();
    input.Move(2, {8, 9});
    input.Release(7, {1, 1});
    input.BeginFrame();
    ASSERT_EQ(input.touchCount(), 2);
    // The released finger keeps index 0 for its last frame. Once it is gone finger 2 moves up to
    // index 0, so an index does not identify a finger over time; fingerId does.
    EXPECT_EQ(input.GetTouch(0)->fingerId, 7);
    EXPECT_EQ(input.GetTouch(0)->phase, TouchPhase::Ended);
    // Movement since the last frame: from 5,5 to 8,9.
    EXPECT_EQ(input.GetTouch(1)->deltaPosition, (Vec2{3, 4}));
    EXPECT_EQ(input.GetTouch(2), nullptr);
    EXPECT_EQ(input.GetTouch(-1), nullptr);
    input.BeginFrame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0)->fingerId, 2);
    // Switching support off hides even a finger that is still down.
    input.touchSupported = false;
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_EQ(input.GetTouch(0), nullptr);
}

// Records the events sent to its node, in order, into a shared list.
class EventLog : public Component,
                 public PointerDownHandler,
                 public PointerUpHandler,
                 public SubmitHandler,
                 public PointerClickHandler {
    COVE_COMPONENT(EventLog)
public:
    // Owned by the test and shared between nodes; it must be set before the first event arrives.
    std::vector<std::string>* log = nullptr;
    void OnPointerDown(const PointerEvent&) override { log->push_back(node()->name() + " down"); }
    void OnPointerUp(const PointerEvent&) override { log->push_back(node()->name() + " up"); }
    void OnSubmit(const PointerEvent&) override { log->push_back(node()->name() + " submit"); }
    void OnPointerClick(const PointerEvent&) override { log->push_back(node()->name() + " click"); }
};
COVE_REGISTER_PROGRAM_COMPONENT(EventLog) {}

// Lets hits through only left of a screen x.
class LeftOf : public Component, public RaycastFilter {
    COVE_COMPONENT(LeftOf)
public:
    float x = 0;
    bool IsRaycastLocationValid(Vec2 p, const EventSystem&) const override { return p.x < x; }
};
COVE_REGISTER_PROGRAM_COMPONENT(LeftOf) {}

class TouchEvents : public test::UiScreenTest {};

TEST_F(TouchEvents, PointerPressesAreFingersFromTheNextFrame) {
    EventSystem& events = engine.Events();
    events.PointerDown(1, {100, 200});
    // The press is known to the event system at once but counts as a touch only after the next
    // step.
    EXPECT_EQ(engine.Touches().touchCount(), 0);
    engine.Step(1.0 / 60);
    ASSERT_EQ(engine.Touches().touchCount(), 1);
    EXPECT_EQ(engine.Touches().GetTouch(0)->fingerId, 1);
    events.PointerMove(1, {130, 200});
    events.PointerMove(2, {0, 0});  // a hover is no finger
    engine.Step(1.0 / 60);
    ASSERT_EQ(engine.Touches().touchCount(), 1);
    EXPECT_EQ(engine.Touches().GetTouch(0)->phase, TouchPhase::Moved);
    EXPECT_EQ(engine.Touches().GetTouch(0)->position, (Vec2{130, 200}));
    // The release frame reports Ended even though the finger also moved by 10.
    events.PointerUp(1, {140, 200});
    engine.Step(1.0 / 60);
    EXPECT_EQ(engine.Touches().GetTouch(0)->phase, TouchPhase::Ended);
    engine.Step(1.0 / 60);
    EXPECT_EQ(engine.Touches().touchCount(), 0);
}

TEST_F(TouchEvents, ExecuteReachesOnlyTheGivenNodeAndSaysWhetherItHadAHandler) {
    std::vector<std::string> log;
    Node* parent = Box("parent", canvas, {200, 200});
    parent->AddComponent<EventLog>()->log = &log;
    Node* child = Box("child", parent, {100, 100});
    auto* button = child->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { log.push_back("child onClick"), ++clicks; });
    EventSystem& events = engine.Events();
    PointerEvent data = EventSystem::FreshPointerData();
    EXPECT_EQ(data.pointerId, EventSystem::kNoPointer);
    // The button handles clicks only. The parent could take both refused events, yet it logs
    // nothing, because Execute does not pass them up the tree.
    EXPECT_FALSE(events.Execute(*child, ExecuteEvent::PointerDown, data));
    EXPECT_FALSE(events.Execute(*child, ExecuteEvent::Submit, data));
    EXPECT_TRUE(events.Execute(*child, ExecuteEvent::PointerClick, data));
    EXPECT_EQ(log, (std::vector<std::string>{"child onClick"}));
    log.clear();
    for (ExecuteEvent kind : {ExecuteEvent::PointerDown, ExecuteEvent::PointerUp, ExecuteEvent::Submit,
                              ExecuteEvent::PointerClick})
        EXPECT_TRUE(events.Execute(*parent, kind, data));
    EXPECT_EQ(log, (std::vector<std::string>{"parent down", "parent up", "parent submit", "parent click"}));
    // A disabled handler counts as no handler, so the result turns false.
    parent->GetComponent<EventLog>()->SetEnabled(false);
    EXPECT_FALSE(events.Execute(*parent, ExecuteEvent::PointerClick, data));
}

TEST_F(TouchEvents, RaycastFiltersOnTheNodeOrAboveNarrowItsHits) {
    Node* panel = Box("panel", canvas, {400, 400});  // x 160 .. 560 on screen
    Node* inner = Box("inner", panel, {100, 100});   // x 310 .. 410
    // Names of the nodes hit at a point, the topmost first; children lie above their parents.
    auto names = [&](Vec2 p) {
        std::vector<std::string> out;
        for (Node* n : engine.Events().RaycastAll(p)) out.push_back(n->name());
        return out;
    };
    auto* filter = panel->AddComponent<LeftOf>();
    // Both boxes cover 330 and 390, but only 330 is left of 360. The filter sits on the panel and
    // still removes inner, because a node's hits must also pass the filters above it.
    filter->x = 360;
    EXPECT_EQ(names({330, 640}), (std::vector<std::string>{"inner", "panel"}));
    EXPECT_EQ(names({390, 640}), (std::vector<std::string>{}));
    filter->SetEnabled(false);
    EXPECT_EQ(names({390, 640}), (std::vector<std::string>{"inner", "panel"}));
    // A mask is a filter too: nothing below it is hit outside its rectangle.
    Node* big = Box("big", inner, {600, 600});
    inner->AddComponent<Mask>();
    // big spans x 60 .. 660 and would be hit at 200, but the mask on inner lets only 310 .. 410
    // through. The panel lies above the mask in the tree and is not affected.
    EXPECT_EQ(names({200, 640}), (std::vector<std::string>{"panel"}));
    EXPECT_EQ(names({330, 640}), (std::vector<std::string>{"big", "inner", "panel"}));
    (void)big;
}

}  // namespace
}  // namespace cove

/*
 * Tests a picker that copies a template item into a scrolling column, bends the column sideways,
 * shrinks items away from the centre and reports the one it settles on. The fixture wires the
 * list, content, template and frame together and records the view's two callbacks: one when an
 * item is filled, one when a move has selected an item. Building, moving and snapping take place
 * over engine frames, so tests step time forward before they check. The final test loads the same
 * setup from a JSON template together with a draggable item and a mask.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "engine/scroll_rect.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/support/test_support.h"
#include "tests/support/ui_screen.h"
#include "widgets/curve_scroll_view.h"
#include "widgets/hole_mask.h"
#include "widgets/ui_drag.h"

namespace cove {
namespace {

// Six of these frames make a tenth of a second, which the tests use as the time for the view to
// build and settle.
constexpr double kFrame = 1.0 / 60;

// A list 300 x 400 on a 720 x 1280 screen, its content anchored at the top,
// items 200 x 80 from a template with a button, and a 100 wide frame.
class CurveViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseFakeScreen();
        Node* canvas = test::AddCanvas(engine);
        list = engine.CreateNode("List", canvas);
        list->AddComponent<RectTransform>()->sizeDelta = {300, 400};
        list->AddComponent<Image>();
        scroll = list->AddComponent<ScrollRect>();
        scroll->horizontal = false;
        Node* contentNode = engine.CreateNode("Content", list);
        content = contentNode->AddComponent<RectTransform>();
        // Anchored and pivoted at the top, so the content's y is the distance scrolled down the
        // column.
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, 0};
        scroll->content = content;
        Node* templ = engine.CreateNode("Item", canvas);
        templ->AddComponent<RectTransform>()->sizeDelta = {200, 80};
        templ->AddComponent<Image>();
        // Sits inside the template so that every copied item has a button of its own to click.
        Node* buttonNode = engine.CreateNode("Btn", templ);
        buttonNode->AddComponent<RectTransform>();
        buttonNode->AddComponent<Image>();
        buttonNode->AddComponent<Button>();
        // The template itself must not show; only its copies in the content do.
        templ->SetActive(false);
        Node* frame = engine.CreateNode("Frame", list);
        auto* frameRect = frame->AddComponent<RectTransform>();
        frameRect->sizeDelta = {100, 80};
        view = list->AddComponent<CurveScrollView>();
        // These fields are set before the first frame runs, which is when the view builds its
        // items from them.
        view->itemGoRes = templ;
        view->selectTrans = frameRect;
        view->scrollRect = scroll;
        view->spacing = 100;
        view->parabolaP = 500;
        view->isScale = true;
        // Two ways of counting meet here: the index starts at 0 while the item's name starts at 1,
        // so the first entry is 0:1. SelectCurveItem and MoveToTargetItem use the count from 1.
        view->UpdateCurveItem = [this](int index, Node* item) {
            filled.push_back(std::to_string(index) + ":" + item->name());
        };
        view->SelectCurveItem = [this](int number) { selected.push_back(number); };
    }
    void TearDown() override { Services::Reset(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(kFrame);
    }
    // Takes an index from 0, so Item(3) is the item named 4.
    Node* Item(int index0) const { return content->node()->Child(static_cast<size_t>(index0)); }
    RectTransform* ItemRect(int index0) const { return Item(index0)->GetComponent<RectTransform>(); }

    test::ConsoleCapture console;
    Engine engine;
    Node* list = nullptr;
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    CurveScrollView* view = nullptr;
    std::vector<std::string> filled;
    std::vector<int> selected;
};

TEST_F(CurveViewTest, BuildsTheGeometryAndOpensOnItemTen) {
    Frames(1);
    // Nine gaps of 100 plus the list's own height of 400, which leaves room for the first and the
    // last item to reach the centre.
    EXPECT_FLOAT_EQ(content->height(), 1300);
    // Half of the nine gaps: items run from 450 above the middle of the content to 450 below it.
    EXPECT_FLOAT_EQ(view->startY, 450);
    EXPECT_FLOAT_EQ(view->originPos.y, 450);
    EXPECT_FLOAT_EQ(view->originPos.x, 100);
    EXPECT_FLOAT_EQ(view->itemHeight, 80);
    ASSERT_EQ(content->node()->ChildCount(), 10u);
    EXPECT_FLOAT_EQ(ItemRect(0)->anchoredPosition.y, 450);
    EXPECT_FLOAT_EQ(ItemRect(9)->anchoredPosition.y, -450);
    EXPECT_EQ(filled.front(), "0:1");
    EXPECT_EQ(filled.back(), "9:10");
    Frames(5);
    EXPECT_EQ(selected, (std::vector<int>{10}));
    // Item 10 is 1100 below the content's top (650 + 450). Scrolled by 900 it lies 200 down the
    // 400 high list, at its centre.
    EXPECT_FLOAT_EQ(content->anchoredPosition.y, 900);
    EXPECT_EQ(view->nowItem.Get(), Item(9));
    EXPECT_FLOAT_EQ(ItemRect(9)->anchoredPosition.x, 100) << "centred: at the vertex";
    EXPECT_FLOAT_EQ(Item(9)->localScale().x, 1);
}

TEST_F(CurveViewTest, ContentAtThreeHundredSelectsItemFourAndBendsAndShrinksTheOthers) {
    Frames(6);
    // An offset of 300 is three gaps of 100, which brings the fourth item to the centre.
    content->anchoredPosition = {0, 300};
    view->UpdateItemAllPos(false);
    EXPECT_EQ(view->nowItem.Get()->name(), "4");
    EXPECT_FLOAT_EQ(ItemRect(3)->anchoredPosition.x, 100);
    // The shift fits distance squared over twice parabolaP: 100 * 100 / 1000 = 10, taken from the
    // 100 at the centre.
    EXPECT_FLOAT_EQ(ItemRect(4)->anchoredPosition.x, 90) << "100 from the centre line: 10 left";
    // The three scales fit 1 - distance / 1000 with a floor of 0.5: 300 gives 0.7, 500 gives 0.5,
    // and 600 would give 0.4 but is held at 0.5.
    EXPECT_NEAR(Item(0)->localScale().x, 0.7f, 1e-6) << "300 away";
    EXPECT_FLOAT_EQ(Item(8)->localScale().x, 0.5f) << "500 away";
    EXPECT_FLOAT_EQ(Item(9)->localScale().x, 0.5f) << "600 away";
    // The snap after a drag moves to where the content already is and selects 4.
    selected.clear();
    view->OnEndDrag(PointerEvent{});
    // Three frames are 0.05 seconds, still inside the wait; the ten that follow take it well past
    // the wait and the move.
    Frames(3);
    EXPECT_TRUE(selected.empty()) << "the snap waits a tenth of a second";
    Frames(10);
    EXPECT_EQ(selected, (std::vector<int>{4}));
    EXPECT_FLOAT_EQ(content->anchoredPosition.y, 300);
}

TEST_F(CurveViewTest, AClickMovesItsItemToTheCentreAndClicksDuringAMoveAreIgnored) {
    Frames(6);
    selected.clear();
    Item(1)->GetComponentInChildren<Button>()->Click();
    EXPECT_TRUE(view->isScrollAnim);
    // Arrives while the first move is running and must be dropped, not queued: item 5 does not
    // appear among the selections.
    Item(4)->GetComponentInChildren<Button>()->Click();
    // Half a second, longer than the longest move time of 0.2.
    Frames(30);
    EXPECT_EQ(selected, (std::vector<int>{2}));
    EXPECT_FLOAT_EQ(content->anchoredPosition.y, 100);
    EXPECT_EQ(view->nowItem.Get()->name(), "2");
}

TEST_F(CurveViewTest, AMoveKilledElsewhereDoesNotBlockLaterMoves) {
    Frames(6);
    selected.clear();
    view->MoveToTargetItem(3, MoveItemType::ClickMove);
    Frames(2);
    // Ends the move from outside, so it does not report item 3. If isScrollAnim stayed set after
    // this, the next move would be ignored like a click during a move.
    Tweens::Kill(content);
    view->MoveToTargetItem(6, MoveItemType::ScrollMove);
    Frames(10);
    EXPECT_EQ(selected, (std::vector<int>{6}));
    EXPECT_FALSE(view->isScrollAnim);
}

TEST_F(CurveViewTest, ANumberOutsideTheItemsIsRefusedWithoutChangingAnything) {
    Frames(6);
    Node* before = view->nowItem.Get();
    // One below the range, one above it and a negative number; valid numbers run from 1 to 10.
    for (int index : {0, 11, -3}) {
        SCOPED_TRACE(index);
        view->MoveToTargetItem(index, MoveItemType::ClickMove);
        // A refused move must not leave the flag set, or it would block later moves.
        EXPECT_FALSE(view->isScrollAnim);
        EXPECT_EQ(view->nowItem.Get(), before);
    }
    EXPECT_TRUE(console.Contains("MoveToTargetItem: no item 11 (1 .. 10)"));
}

TEST_F(CurveViewTest, MoveTimesByType) {
    struct Case {
        int type;
        float seconds;
    };
    // 7 and -1 stand for no move type, and they give a time of zero rather than an undefined
    // value.
    for (Case c : {Case{0, 0.01f}, Case{1, 0.05f}, Case{2, 0.2f}, Case{7, 0}, Case{-1, 0}})
        EXPECT_FLOAT_EQ(CurveScrollView::GetMoveTime(static_cast<MoveItemType>(c.type)), c.seconds) << c.type;
}

TEST_F(CurveViewTest, FewItemsZeroParameterAndZeroSpacingStayWellDefined) {
    struct Case {
        const char* what;
        int count;
        int spacing;
        float parabolaP;
        int opensOn;
        // The offset the view opens on, (count - 1) * spacing: 2 * 100 = 200 for three items, 900
        // for ten, 0 without spacing.
        float contentY;
    };
    const Case cases[] = {
        {"three items open on the last", 3, 100, 500, 3, 200},
        {"no parabola parameter: a straight column", 10, 100, 0, 10, 900},
        {"no spacing: the items share one place", 4, 0, 500, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The original is inactive whenever frames run in this loop, so it builds no items of its
        // own and each copy starts without any.
        Node* copy = engine.Instantiate(*list, list->parent());
        auto* v = copy->GetComponent<CurveScrollView>();
        auto* s = copy->GetComponent<ScrollRect>();
        v->maxCount = c.count;
        v->spacing = c.spacing;
        v->parabolaP = c.parabolaP;
        std::vector<int> picks;
        // Replaces the recorder from the fixture, so that the picks of this copy are kept apart
        // for each case.
        v->SelectCurveItem = [&](int number) { picks.push_back(number); };
        list->SetActive(false);
        Frames(6);
        RectTransform* cont = s->content.Get();
        ASSERT_EQ(cont->node()->ChildCount(), static_cast<size_t>(c.count));
        EXPECT_EQ(picks, (std::vector<int>{c.opensOn}));
        EXPECT_FLOAT_EQ(cont->anchoredPosition.y, c.contentY);
        for (auto& child : cont->node()->Children()) {
            auto* r = child->GetComponent<RectTransform>();
            // A division by a zero parameter or zero spacing would surface here as infinity or
            // NaN.
            EXPECT_TRUE(std::isfinite(r->anchoredPosition.x));
            EXPECT_TRUE(std::isfinite(child->localScale().x));
            if (c.parabolaP == 0) {
                // Without a parameter there is no bend, so every item keeps the x of the centre.
                EXPECT_FLOAT_EQ(r->anchoredPosition.x, 100);
            }
            if (c.spacing == 0) {
                // All items lie on the centre line, at distance zero, so none of them shrinks.
                EXPECT_FLOAT_EQ(child->localScale().x, 1);
            }
        }
        ASSERT_NE(v->nowItem.Get(), nullptr);
        // Number 2 exists in every case, as the smallest count is three. Without spacing the items
        // cannot be told apart by position, so the number asked for has to decide the pick.
        v->MoveToTargetItem(2, MoveItemType::ScrollMove);
        Frames(10);
        EXPECT_EQ(picks.back(), 2);
        // The copy's callback holds a reference to picks, so the copy has to go before this pass
        // of the loop ends.
        engine.DestroyImmediate(copy);
        list->SetActive(true);
    }
}

}  // namespace
}  // namespace cove

namespace cove {
namespace {

// The widgets as UI templates name them: every field a scene sets.
TEST(TouchWidgetTemplates, ACurveViewAndADraggableItemComeFromATemplate) {
    auto app = std::make_shared<FakeAppServices>();
    app->screenWidth = 720;
    app->screenHeight = 1280;
    Services::SetApp(app);
    {
        // The inner block destroys the engine and its widgets before the services they may use are
        // reset.
        Engine engine;
        Node* canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
        // References go by id and may point to the node itself, as scrollRect does. The item's
        // UIDrag refers to the list, which lies outside the part that gets copied for each item.
        auto tree = SceneLoader::ParseTemplate(R"({ "root": {
          "name": "List", "id": "list",
          "components": [
            { "type": "RectTransform", "fields": { "sizeDelta": [300, 400] } },
            { "type": "Image" },
            { "type": "ScrollRect", "fields": { "horizontal": false, "content": { "ref": "content" } } },
            { "type": "CurveScrollView", "fields": { "itemGoRes": { "ref": "item" }, "scrollRect": { "ref": "list" },
                "selectTrans": { "ref": "frame" }, "spacing": 100, "parabolaP": 500, "isScale": true } } ],
          "children": [
            { "name": "Content", "id": "content", "components": [ { "type": "RectTransform",
                "fields": { "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 0] } } ] },
            { "name": "Frame", "id": "frame", "components": [ { "type": "RectTransform", "fields": { "sizeDelta": [100, 80] } } ] },
            { "name": "Item", "id": "item", "active": false, "components": [
                { "type": "RectTransform", "fields": { "sizeDelta": [200, 80] } }, { "type": "Image" },
                { "type": "UIDrag", "fields": { "m_ScrollRect": { "ref": "list" }, "m_DistanceX": 30, "m_DistanceY": 10 } } ] },
            { "name": "Hole", "components": [ { "type": "RectTransform" }, { "type": "HoleMask", "fields": { "showMaskGraphic": false } } ] }
          ] } })",
                                               "curve.prefab");
        ASSERT_NE(tree, nullptr);
        Node* list = engine.Adopt(std::move(tree), canvas);
        // Long enough for the view to build its items and settle on the last one, as in the tests
        // above.
        for (int i = 0; i < 6; ++i) engine.Step(kFrame);
        auto* view = list->GetComponent<CurveScrollView>();
        auto* scroll = list->GetComponent<ScrollRect>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->spacing, 100);
        // The same sum as for the list built by hand: 9 * 100 + 400.
        EXPECT_FLOAT_EQ(scroll->content.Get()->height(), 1300);
        ASSERT_NE(view->nowItem.Get(), nullptr);
        EXPECT_EQ(view->nowItem.Get()->name(), "10");
        auto* drag = view->nowItem.Get()->GetComponent<UIDrag>();
        ASSERT_NE(drag, nullptr) << "the items are copies of the template";
        EXPECT_EQ(drag->m_ScrollRect.Get(), scroll) << "a reference out of the copied tree keeps its target";
        EXPECT_EQ(drag->m_DistanceX, 30);
        auto* hole = list->FindChild("Hole")->GetComponent<HoleMask>();
        ASSERT_NE(hole, nullptr);
        EXPECT_FALSE(hole->showMaskGraphic);
    }
    Services::Reset();
}

}  // namespace
}  // namespace cove

/*
 * Tests a scrolling list that keeps cells just for the rows in view and asks a data source for
 * them. The fixture builds the canvas, list, viewport and content by hand; a test then fills in
 * row lengths, attaches the source, reloads, scrolls and steps the engine so that the layout and
 * the scroll container catch up. The source logs shows, hides and finished reloads, which lets
 * tests compare their exact order. The last two tests put a controller in the source's place,
 * first made in code and then from a JSON template.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/layout_element.h"
#include "engine/layout_group.h"
#include "engine/scene_loader.h"
#include "engine/scroll_rect.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/support/test_support.h"
#include "widgets/cc_table_view.h"
#include "widgets/cc_table_view_controller.h"

namespace cove {
namespace {

// Rows of given lengths; cells are made new each time unless `reuse`, and
// rows listed in `noCell` get none.
struct Rows : ITableViewDataSource {
    // Must be set before the first cell is asked for, because cells are created as nodes of this
    // engine. MakeList does it for the fixture's own source.
    Engine* engine = nullptr;
    std::vector<float> lengths;
    std::vector<int> noCell;
    // When false, cells that scroll out stay in the table's pool, where a test can take them out
    // and check their order.
    bool reuse = false;
    std::vector<std::string> log;
    // Counts cells created, not rows shown; the difference is how many rows were served from the
    // pool.
    int made = 0;

    int GetNumberOfRowsForTableView(CCTableView*) override { return static_cast<int>(lengths.size()); }
    Vec2 GetSizeForRowInTableView(CCTableView*, int row) override {
        // For a vertical list the second number is the row's length; a horizontal list reads the
        // first one instead.
        return {300, lengths[static_cast<size_t>(row)]};
    }
    CCTableViewCell* GetCellForRowInTableView(CCTableView* table, int row) override {
        // Refused rows return before the pool is touched, so they do not use up a reusable cell.
        for (int r : noCell)
            if (r == row) return nullptr;
        CCTableViewCell* cell = reuse ? table->GetReusableCell() : nullptr;
        if (!cell) {
            Node* n = engine->CreateNode("cell");
            n->AddComponent<RectTransform>();
            cell = n->AddComponent<CCTableViewCell>();
            ++made;
        }
        // A reused cell still carries the name of its former row, so the name is set on both
        // paths.
        cell->node()->SetName(std::to_string(row));
        log.push_back("show " + std::to_string(row));
        return cell;
    }
    void HideCellForVisibleCells(CCTableViewCell*, int row) override {
        log.push_back("hide " + std::to_string(row));
    }
    void ScrollRectOnValueChanged(Vec2) override {}
    void ReloadFinished(CCTableView*) override { log.push_back("finished"); }
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override { Services::SetApp(std::make_shared<FakeAppServices>()); }
    void TearDown() override { Services::Reset(); }

    // A list `length` long (down, or across) with a stacking layout of the given spacing.
    CCTableView* MakeList(float length, float spacing, bool vertical = true) {
        // Each call adds another canvas and list to the same engine and repoints scroll and
        // contentRect at the newest one, so a test may call it in a loop.
        Node* canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        Node* list = engine.CreateNode("List", canvas);
        list->AddComponent<RectTransform>()->sizeDelta = vertical ? Vec2{300, length} : Vec2{length, 300};
        Node* viewport = engine.CreateNode("Viewport", list);
        auto* vrt = viewport->AddComponent<RectTransform>();
        // Stretched over the whole list with no extra size, so the visible length equals the
        // length argument.
        vrt->anchorMin = {0, 0};
        vrt->anchorMax = {1, 1};
        vrt->sizeDelta = {0, 0};
        Node* content = engine.CreateNode("Content", viewport);
        contentRect = content->AddComponent<RectTransform>();
        // Content hangs from the edge where row 0 starts and has its pivot there, so it grows away
        // from that edge. Its anchored position then gives the scroll offset directly: y is plus
        // the offset when vertical, x is minus the offset when horizontal.
        contentRect->anchorMin = vertical ? Vec2{0, 1} : Vec2{0, 0};
        contentRect->anchorMax = vertical ? Vec2{1, 1} : Vec2{0, 1};
        contentRect->pivot = vertical ? Vec2{0.5f, 1} : Vec2{0, 0.5f};
        contentRect->sizeDelta = {0, 0};
        // The two branches have unrelated pointer types, so one is cast to the shared base to give
        // the conditional a common type.
        LayoutGroup* group = vertical
                                 ? static_cast<LayoutGroup*>(content->AddComponent<VerticalLayoutGroup>())
                                 : content->AddComponent<HorizontalLayoutGroup>();
        group->spacing = spacing;
        scroll = list->AddComponent<ScrollRect>();
        scroll->content = contentRect;
        scroll->viewport = vrt;
        scroll->horizontal = !vertical;
        scroll->vertical = vertical;
        // Added last, when the scroll rect already has its content, viewport and direction.
        auto* table = list->AddComponent<CCTableView>();
        rows.engine = &engine;
        return table;
    }

    // Gives the distance of each visible cell's top edge below the content's top. Y points up, so
    // the edge is negated: a 50 high cell with its pivot in the middle at y = -125 has its top at
    // -125 + 25 = -100 and yields 100.
    std::vector<float> CellTops(CCTableView* table) {
        std::vector<float> tops;
        RowRange r = table->visibleRowRange();
        for (int row = r.from; row < r.from + r.count; ++row) {
            CCTableViewCell* cell = table->GetCellAtRow(row);
            if (!cell) {
                // Keeps one entry per visible row, so that an index into the result still matches
                // the row.
                tops.push_back(NAN);
                continue;
            }
            auto* rt = cell->GetComponent<RectTransform>();
            tops.push_back(-(rt->anchoredPosition.y + rt->height() * (1 - rt->pivot.y)));
        }
        return tops;
    }

    Engine engine;
    Rows rows;
    ScrollRect* scroll = nullptr;
    RectTransform* contentRect = nullptr;
};

TEST_F(TableViewTest, FindsTheRowAtAnOffsetByTheRowsEnds) {
    CCTableView* table = MakeList(120, 10);
    rows.lengths = {100, 50, 100};
    table->SetDataSource(&rows);
    table->ReloadData(false);
    // Lengths 100, 60 and 110 (spacing before every row but the first): ends at 100, 160, 270.
    EXPECT_FLOAT_EQ(table->GetCumulativeRowHeight(2), 270);
    EXPECT_FLOAT_EQ(contentRect->height(), 270);
    struct Case {
        float offset;
        int row;
    };
    // The answer is the first row whose end is not before the offset: 100 still belongs to row 0,
    // 100.5 to row 1. Offsets before the start or past the end give the first or last row.
    for (Case c : {Case{-5, 0}, Case{0, 0}, Case{99.9f, 0}, Case{100, 0}, Case{100.5f, 1}, Case{160, 1},
                   Case{160.25f, 2}, Case{270, 2}, Case{10000, 2}})
        EXPECT_EQ(table->FindIndexOfRowAtValue(c.offset), c.row) << "offset " << c.offset;
    // The 120 long view ends inside row 1, which runs from 100 to 160.
    EXPECT_EQ(table->visibleRowRange(), (RowRange{0, 2}));
}

TEST_F(TableViewTest, ScrollOffsetsAreClampedToTheLastRowAndTheScrollableLength) {
    struct Case {
        std::vector<float> lengths;
        float set;
        float stored;
    };
    // A 100 viewport. Rows 50, 50, 300: the last row starts at 100, short of
    // the 300 to scroll. Rows 100, 100, 20: it starts at 200, past the 120
    // to scroll, where the content cannot go.
    for (const Case& c :
         {Case{{50, 50, 300}, -5, 0}, Case{{50, 50, 300}, 70, 70}, Case{{50, 50, 300}, 250, 100},
          Case{{100, 100, 20}, 190, 120}, Case{{100, 100, 20}, 1e9f, 120},
          Case{{100, 100, 20}, std::numeric_limits<float>::quiet_NaN(), 0}}) {
        CCTableView* table = nullptr;
        table = MakeList(100, 0);
        rows.lengths = c.lengths;
        table->SetDataSource(&rows);
        table->ReloadData(false);
        // The stored offset is held to the smaller of the two limits. For 50, 50, 300 these are
        // 100 and 400 - 100 = 300, so 250 becomes 100; for 100, 100, 20 they are 200 and 120, so
        // 190 becomes 120. NaN must end up as 0 and not spread into the layout.
        table->SetScrollY(c.set);
        EXPECT_FLOAT_EQ(table->scrollY(), c.stored) << "set " << c.set;
        float scrollable = table->scrollableHeight();
        // The vertical position runs from 1 at the top to 0 at the end, so it is the offset's
        // share of the length, turned round: offset 100 of 300 gives about 0.667.
        EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1 - c.stored / scrollable, 1e-5);
    }
}

TEST_F(TableViewTest, ContentThatFitsHasOffsetZero) {
    CCTableView* table = MakeList(400, 0);
    rows.lengths = {100, 100};
    table->SetDataSource(&rows);
    table->ReloadData(false);
    // 200 of rows in a 400 view gives -200. The value is not cut off at zero, so code that divides
    // by it or clamps to it has to treat this case apart.
    EXPECT_FLOAT_EQ(table->scrollableHeight(), -200);
    table->SetScrollY(50);
    EXPECT_FLOAT_EQ(table->scrollY(), 0);
    engine.Step(1.0 / 60);  // the container reports its position
    // The container's report feeds back into the offset and must not disturb the zero.
    EXPECT_FLOAT_EQ(table->scrollY(), 0);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
    table->ShowCenter(1, nullptr);
    EXPECT_FLOAT_EQ(contentRect->anchoredPosition.y, 0) << "nothing to scroll: no move";
}

TEST_F(TableViewTest, AScrollStepHidesBeforeItShowsAndPoolsFrontToBack) {
    CCTableView* table = MakeList(100, 0);
    rows.lengths = std::vector<float>(10, 50);
    table->SetDataSource(&rows);
    table->ReloadData(false);
    ASSERT_EQ(table->visibleRowRange(), (RowRange{0, 2}));
    CCTableViewCell* first = table->GetCellAtRow(0);
    CCTableViewCell* second = table->GetCellAtRow(1);
    // Drops the lines of the first reload so that only the scroll step is compared.
    rows.log.clear();
    // The view now spans 101 to 201. Row 1 ends at 100 and is out, while row 4 starts at 200 and
    // is just in. An offset of exactly 100 would still count row 1.
    table->SetScrollY(101);  // rows 2..4
    engine.Step(1.0 / 60);
    EXPECT_EQ(rows.log, (std::vector<std::string>{"hide 0", "hide 1", "show 2", "show 3", "show 4"}));
    // In at the back, out at the front.
    EXPECT_EQ(table->GetReusableCell(), first);
    EXPECT_EQ(table->GetReusableCell(), second);
    // Only the two hidden cells were pooled, and each call takes one out.
    EXPECT_EQ(table->GetReusableCell(), nullptr);
    // Placed cells sit where every row would: rows 2..4 from 100 down.
    engine.Step(1.0 / 60);
    EXPECT_EQ(CellTops(table), (std::vector<float>{100, 150, 200}));
}

TEST_F(TableViewTest, ARowWithoutACellIsAnErrorLineAndEmptySpace) {
    test::ConsoleCapture console;
    CCTableView* table = MakeList(300, 0);
    rows.lengths = std::vector<float>(6, 100);
    rows.noCell = {1};
    rows.reuse = true;
    table->SetDataSource(&rows);
    table->ReloadData(false);
    engine.Step(1.0 / 60);
    EXPECT_TRUE(console.Contains("the data source gave no cell for row 1"));
    EXPECT_EQ(table->GetCellAtRow(1), nullptr);
    std::vector<float> tops = CellTops(table);
    ASSERT_EQ(tops.size(), 3u);
    // Compared one by one, because NaN is not equal to itself and comparing whole vectors would
    // fail.
    EXPECT_FLOAT_EQ(tops[0], 0);
    EXPECT_TRUE(std::isnan(tops[1]));
    EXPECT_FLOAT_EQ(tops[2], 200) << "row 2 below the empty row";
    // The blank goes away with its row, never to a script.
    rows.log.clear();
    // The view spans 201 to 501, so rows 0 and 1 leave, row 2 stays and rows 3 to 5 come in.
    table->SetScrollY(201);
    engine.Step(1.0 / 60);
    EXPECT_EQ(rows.log, (std::vector<std::string>{"hide 0", "show 3", "show 4", "show 5"}))
        << "no hide call for the row the source gave no cell";
    // Rows 0 and 2 were made at the first reload and rows 4 and 5 now; with row 3 served from the
    // pool that makes four.
    EXPECT_EQ(rows.made, 4) << "row 3 took row 0's cell";
    EXPECT_EQ(table->GetReusableCell(), nullptr) << "the blank is never handed out";
}

TEST_F(TableViewTest, AReloadToFewerRowsKeepsTheRememberedRowInsideTheList) {
    CCTableView* table = MakeList(300, 0);
    rows.lengths = std::vector<float>(10, 100);
    table->SetDataSource(&rows);
    table->ReloadData(false);
    table->ShowCenter(8, nullptr);
    EXPECT_EQ(table->RecordIndex(), 8);
    rows.lengths = {100, 100, 100, 100};
    table->ReloadData(false);
    // The last index of four rows is 3, so the remembered 8 is cut down to it. Keeping 8 would
    // point past the rows.
    EXPECT_EQ(table->RecordIndex(), 3) << "the remembered row, but no further than the new end";
    table->ShowCenter(0, nullptr);
    EXPECT_EQ(table->visibleRowRange().from, 0);
    // A clearing reload destroys the cells, no hide calls; the remembered row stays.
    int live = static_cast<int>(engine.FindComponentsOfType<CCTableViewCell>(true).size());
    EXPECT_GT(live, 0);
    rows.log.clear();
    table->ReloadData(true);
    // Hides come before shows in a scroll step, so a hide call would be at the front of the log.
    EXPECT_EQ(rows.log.front(), "show 0") << "no hides before the new rows";
    EXPECT_EQ(table->RecordIndex(), 0);
}

TEST_F(TableViewTest, ZeroRowsLeaveTheReloadPendingUntilRowsCome) {
    CCTableView* table = MakeList(300, 0);
    table->SetDataSource(&rows);
    // No ReloadData call here: the table tries the pending reload by itself during the step. With
    // no rows it stays pending, and the next step tries again.
    engine.Step(1.0 / 60);
    EXPECT_TRUE(table->isEmpty());
    EXPECT_TRUE(table->RequiresReload());
    rows.lengths = {100};
    engine.Step(1.0 / 60);
    EXPECT_FALSE(table->isEmpty());
    EXPECT_FALSE(table->RequiresReload());
    // A single finished line shows that the empty attempt did not report a completed reload.
    EXPECT_EQ(rows.log, (std::vector<std::string>{"show 0", "finished"}));
}

TEST_F(TableViewTest, AHorizontalListRunsLeftToRight) {
    CCTableView* table = MakeList(200, 0, false);
    ASSERT_FALSE(table->isVertical);
    rows.lengths = std::vector<float>(5, 100);
    // Across, the size's width is the row's length.
    struct Across : Rows {
        Vec2 GetSizeForRowInTableView(CCTableView*, int row) override {
            return {lengths[static_cast<size_t>(row)], 1};
        }
    } across;
    across.engine = &engine;
    across.lengths = rows.lengths;
    table->SetDataSource(&across);
    table->ReloadData(false);
    // Five rows of 100 less the 200 wide view.
    EXPECT_FLOAT_EQ(table->scrollableWidth(), 300);
    table->SetScrollX(150);
    EXPECT_FLOAT_EQ(contentRect->anchoredPosition.x, -150) << "the content moves left";
    // Across, the position runs from 0 at the left, so 150 of 300 is 0.5 without the turn that the
    // vertical case needs.
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.5f, 1e-5);
    engine.Step(1.0 / 60);
    EXPECT_NEAR(table->scrollX(), 150, 1e-3) << "the container's report agrees";
    EXPECT_EQ(table->visibleRowRange().from, 1);
    table->ShowBottom(nullptr);
    EXPECT_FLOAT_EQ(contentRect->anchoredPosition.x, -300);
    EXPECT_FLOAT_EQ(table->scrollX(), 300);
    table->ShowCenter(0, nullptr);
    EXPECT_FLOAT_EQ(contentRect->anchoredPosition.x, 0);
}

TEST_F(TableViewTest, TheControllerLetsGoOfItsTableAndTellsWhatItCannotDo) {
    test::ConsoleCapture console;
    CCTableView* table = MakeList(300, 0);
    auto* ctrl = table->node()->AddComponent<CCTableViewController>();
    // No GetCellCount function is set in this test, so the row count has to come from this field.
    ctrl->m_numRows = 3;
    ctrl->GetCellSize = [](CCTableView*, int) { return Vec2{300, 100}; };
    ctrl->UpdateCell = [this](CCTableView*, int row) {
        // The controller tells which row a cell belongs to by its name. Row 1 gets a wrong one on
        // purpose, to exercise the skip and its message.
        Node* n = engine.CreateNode(row == 1 ? "one" : std::to_string(row));
        n->AddComponent<RectTransform>();
        return n->AddComponent<CCTableViewCell>();
    };
    ctrl->SetTableView(table);
    EXPECT_EQ(table->dataSource(), ctrl);
    engine.Step(1.0 / 60);
    EXPECT_EQ(table->visibleRowRange(), (RowRange{0, 3})) << "the row count from m_numRows";
    // UpdateCellData is still unset here; the call must log that and return instead of calling an
    // empty function.
    ctrl->updateTableView();
    EXPECT_TRUE(console.Contains("updateCellData is null in updateTableView"));
    std::vector<int> updated;
    ctrl->UpdateCellData = [&updated](CCTableViewCell*, int row) { updated.push_back(row); };
    ctrl->updateTableView();
    EXPECT_EQ(updated, (std::vector<int>{0, 2})) << "the cell not named after its row is skipped";
    EXPECT_TRUE(console.Contains("'one' is not named after its row"));
    EXPECT_EQ(ctrl->GetCellAtRow(5), nullptr);
    engine.DestroyImmediate(ctrl);
    // The table holds a plain pointer to its source, so a destroyed controller has to clear it or
    // the next reload would use freed memory.
    EXPECT_EQ(table->dataSource(), nullptr);
    EXPECT_TRUE(table->RequiresReload());
}

// A list as a UI template builds it: references between the parts, the
// layout's settings as fields; the script's functions come after.
TEST_F(TableViewTest, AListFromATemplateReloadsInTheFirstFrame) {
    // Parts refer to each other by id, and a reference to list is used for a component on that
    // very node. The list is 250 high, with 10 between rows.
    const char* json = R"({ "root": {
        "name": "Canvas", "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
        "children": [ {
          "name": "List", "id": "list",
          "components": [
            { "type": "RectTransform", "fields": { "sizeDelta": [300, 250] } },
            { "type": "ScrollRect", "fields": { "content": { "ref": "content" }, "viewport": { "ref": "viewport" },
                                                "horizontal": false } },
            { "type": "CCTableView" },
            { "type": "CCTableViewController", "fields": { "m_tableView": { "ref": "list" } } } ],
          "children": [ {
            "name": "Viewport", "id": "viewport",
            "components": [ { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                                   "sizeDelta": [0, 0] } },
                            { "type": "Mask" } ],
            "children": [ {
              "name": "Content", "id": "content",
              "components": [
                { "type": "RectTransform", "fields": { "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                                       "sizeDelta": [0, 0] } },
                { "type": "VerticalLayoutGroup", "fields": { "spacing": 10, "padding": [0, 0, 0, 0],
                                                             "childForceExpandWidth": true } } ] } ] } ] } ] } })";
    std::unique_ptr<Node> tree = SceneLoader::ParseTemplate(json, "List.prefab");
    ASSERT_TRUE(tree);
    // Ownership of the tree passes to the engine; the pointers taken from here on do not own
    // anything.
    Node* canvas = engine.Adopt(std::move(tree));
    Node* list = canvas->Find("List");
    auto* table = list->GetComponent<CCTableView>();
    auto* ctrl = list->GetComponent<CCTableViewController>();
    ASSERT_TRUE(table && ctrl);
    EXPECT_TRUE(table->isVertical);
    EXPECT_EQ(table->dataSource(), ctrl) << "the controller serves the table the template names";
    // The functions must be in place before the first step, since that step performs the reload.
    ctrl->GetCellCount = [](CCTableView*) { return 4; };
    ctrl->GetCellSize = [](CCTableView*, int) { return Vec2{300, 100}; };
    ctrl->UpdateCell = [this](CCTableView*, int row) {
        Node* n = engine.CreateNode(std::to_string(row));
        n->AddComponent<RectTransform>();
        return n->AddComponent<CCTableViewCell>();
    };
    engine.Step(1.0 / 60);
    EXPECT_FALSE(table->isEmpty());
    // Row ends are 100, 210, 320 and 430, as the spacing counts towards each row after the first.
    // The false form returns the end of the row.
    EXPECT_FLOAT_EQ(table->GetScrollYForRow(3, false), 430);
    // The 250 high view ends inside row 2, which runs from 210 to 320.
    EXPECT_EQ(table->visibleRowRange(), (RowRange{0, 3}));
    CCTableViewCell* second = table->GetCellAtRow(1);
    ASSERT_TRUE(second);
    auto* rt = second->GetComponent<RectTransform>();
    EXPECT_FLOAT_EQ(rt->width(), 300) << "the cell fills the list's width";
    // Row 1 begins where row 0 ends, at 100, but its cell is placed after the 10 of spacing.
    EXPECT_FLOAT_EQ(-(rt->anchoredPosition.y + rt->height() / 2), 110);
}

}  // namespace
}  // namespace cove

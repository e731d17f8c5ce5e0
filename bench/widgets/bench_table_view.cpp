// One frame of a table view scrolled by one row: the rows that left are
// pooled, the ones that came are placed, the paddings and the layout are
// redone. The cost should follow the rows in view, not the rows in the
// list: the same step over a list of 1,000,000 rows against one of 1,000.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/layout_group.h"
#include "engine/scroll_rect.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "widgets/cc_table_view.h"

namespace {

using namespace cove;

struct Rows : ITableViewDataSource {
    Engine* engine = nullptr;
    int count = 0;
    int GetNumberOfRowsForTableView(CCTableView*) override { return count; }
    Vec2 GetSizeForRowInTableView(CCTableView*, int) override { return {300, 40}; }
    CCTableViewCell* GetCellForRowInTableView(CCTableView* table, int) override {
        if (CCTableViewCell* cell = table->GetReusableCell()) return cell;
        Node* n = engine->CreateNode("cell");
        n->AddComponent<RectTransform>();
        return n->AddComponent<CCTableViewCell>();
    }
    void HideCellForVisibleCells(CCTableViewCell*, int) override {}
    void ScrollRectOnValueChanged(Vec2) override {}
    void ReloadFinished(CCTableView*) override {}
};

void BM_TableViewScrollStep(benchmark::State& state) {
    Services::SetApp(std::make_shared<FakeAppServices>());
    {
        Engine engine;
        Node* canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        Node* list = engine.CreateNode("List", canvas);
        list->AddComponent<RectTransform>()->sizeDelta = {300, 800};
        Node* viewport = engine.CreateNode("Viewport", list);
        auto* vrt = viewport->AddComponent<RectTransform>();
        vrt->anchorMin = {0, 0};
        vrt->anchorMax = {1, 1};
        vrt->sizeDelta = {0, 0};
        Node* content = engine.CreateNode("Content", viewport);
        auto* crt = content->AddComponent<RectTransform>();
        crt->anchorMin = {0, 1};
        crt->anchorMax = {1, 1};
        crt->pivot = {0.5f, 1};
        content->AddComponent<VerticalLayoutGroup>()->spacing = 4;
        auto* scroll = list->AddComponent<ScrollRect>();
        scroll->content = crt;
        scroll->viewport = vrt;
        scroll->horizontal = false;
        auto* table = list->AddComponent<CCTableView>();
        Rows rows;
        rows.engine = &engine;
        rows.count = static_cast<int>(state.range(0));
        table->SetDataSource(&rows);
        engine.Step(1.0 / 60);
        float offset = 0;
        for (auto _ : state) {
            offset += 44;
            if (offset > table->scrollableHeight()) offset = 0;
            table->SetScrollY(offset);
            engine.Step(1.0 / 60);
        }
    }
    Services::Reset();
}
BENCHMARK(BM_TableViewScrollStep)->Arg(1000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();

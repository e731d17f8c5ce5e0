#include "widgets/cc_table_view.h"

#include <algorithm>
#include <cmath>

#include "base/console.h"
#include "core/log_man.h"
#include "engine/engine.h"
#include "engine/layout_element.h"
#include "engine/layout_group.h"
#include "engine/scroll_rect.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace cove {

COVE_REGISTER_COMPONENT(CCTableView) {
    type.Field("isVertical", &CCTableView::isVertical);
}

namespace {

// A length from a data source: negative or not a number is none.
float Length(float v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

}  // namespace

// ---------------------------------------------------------------- set-up

ITableViewDataSource* CCTableView::dataSource() const {
    if (dataSourceOwner_.ControlBlock() && !dataSourceOwner_.Alive()) return nullptr;
    return dataSource_;
}

void CCTableView::SetDataSource(ITableViewDataSource* source) {
    dataSource_ = source;
    dataSourceOwner_ = Ref<Component>(dynamic_cast<Component*>(source));
    requiresReload_ = true;
}

RectTransform* CCTableView::Content() const {
    ScrollRect* scroll = scrollRect_.Get();
    return scroll ? scroll->content.Get() : nullptr;
}

bool CCTableView::Ready() const {
    return Content() != nullptr && reusableCellContainer_.Alive();
}

float CCTableView::Spacing() const {
    if (isVertical) {
        auto* g = verticalLayoutGroup_.Get();
        return g ? g->spacing : 0;
    }
    auto* g = horizontalLayoutGroup_.Get();
    return g ? g->spacing : 0;
}

float CCTableView::ContentLength() const {
    RectTransform* c = Content();
    if (!c) return 0;
    return isVertical ? c->height() : c->width();
}

float CCTableView::OwnLength() const {
    auto* own = GetComponent<RectTransform>();
    if (!own) return 0;
    return isVertical ? own->height() : own->width();
}

void CCTableView::SetContentLength(float length) {
    if (RectTransform* c = Content()) c->SetSizeWithCurrentAnchors(Axis(), length);
}

float CCTableView::scrollableHeight() const {
    RectTransform* c = Content();
    auto* own = GetComponent<RectTransform>();
    return c && own ? c->height() - own->height() : 0;
}

float CCTableView::scrollableWidth() const {
    RectTransform* c = Content();
    auto* own = GetComponent<RectTransform>();
    return c && own ? c->width() - own->width() : 0;
}

Node* CCTableView::MakeRectNode(const std::string& name, Node* parent) {
    Node* n = node()->engine()->CreateNode(name, parent);
    n->AddComponent<RectTransform>();
    return n;
}

void CCTableView::CreatePaddings() {
    RectTransform* c = Content();
    if (!c) return;
    for (const char* name : {DEF_TOP_PADDING, DEF_BOTTOM_PADDING}) {
        Node* pad = MakeRectNode(name, c->node());
        pad->AddComponent<LayoutElement>();
        pad->SetActive(false);
    }
}

LayoutElement* CCTableView::PaddingElement(const char* name) const {
    RectTransform* c = Content();
    Node* pad = c ? c->node()->FindChild(name) : nullptr;
    return pad ? pad->GetComponent<LayoutElement>() : nullptr;
}

void CCTableView::Awake() {
    isEmpty_ = true;
    scrollRect_ = GetComponent<ScrollRect>();
    verticalLayoutGroup_ = node()->GetComponentInChildren<VerticalLayoutGroup>(true);
    horizontalLayoutGroup_ = node()->GetComponentInChildren<HorizontalLayoutGroup>(true);
    isVertical = verticalLayoutGroup_.Alive();
    if (!node()->engine()) return;
    if (!Content()) {
        Console::Error("###### CCTableView on '" + node()->name() +
                       "': no scroll container with a content on the node; the table stays empty");
        return;
    }
    CreatePaddings();
    Node* pool = MakeRectNode(DEF_REUSABLE_CELLS, node());
    pool->SetActive(false);
    reusableCellContainer_ = pool;
}

void CCTableView::OnEnable() {
    if (ScrollRect* scroll = scrollRect_.Get())
        valueChangedListener_ = scroll->onValueChanged.AddListener([self = Ref<CCTableView>(this)](Vec2 v) {
            if (CCTableView* t = self.Get()) t->OnScrollValueChanged(v);
        });
}

void CCTableView::OnDisable() {
    recordIndex_ = -1;
    if (ScrollRect* scroll = scrollRect_.Get()) scroll->onValueChanged.RemoveListener(valueChangedListener_);
    valueChangedListener_ = 0;
}

void CCTableView::Update() {
    if (requiresReload_) ReloadData(false);
}

void CCTableView::LateUpdate() {
    if (requiresRefresh_) RefreshVisibleRows();
}

// ---------------------------------------------------------------- geometry

float CCTableView::RowLength(int row) const {
    return row >= 0 && row < RowCount() ? rowHeights_[static_cast<size_t>(row)] : 0;
}

float CCTableView::GetCumulativeRowHeight(int row) {
    if (row < 0 || row >= RowCount()) return 0;
    for (int i = cleanCumulativeIndex_ + 1; i <= row; ++i)
        cumulativeRowHeights_[static_cast<size_t>(i)] =
            rowHeights_[static_cast<size_t>(i)] +
            (i > 0 ? cumulativeRowHeights_[static_cast<size_t>(i - 1)] : 0);
    cleanCumulativeIndex_ = std::max(cleanCumulativeIndex_, row);
    return cumulativeRowHeights_[static_cast<size_t>(row)];
}

int CCTableView::FindIndexOfRowAtValue(float value) {
    return FindIndexOfRowAtValue(value, 0, RowCount() - 1);
}

int CCTableView::FindIndexOfRowAtValue(float value, int startIndex, int endIndex) {
    int lo = std::max(startIndex, 0), hi = std::min(endIndex, RowCount() - 1);
    if (hi < lo) return lo;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (GetCumulativeRowHeight(mid) >= value)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

RowRange CCTableView::CalculateCurrentVisibleRowRange() {
    float start = isVertical ? scrollY_ : scrollX_;
    float end = start + OwnLength();
    int from = FindIndexOfRowAtValue(start);
    int to = FindIndexOfRowAtValue(end);
    return {from, to - from + 1};
}

float CCTableView::GetScrollYForRow(int row, bool above) {
    if (row < 0 || row >= RowCount()) return 0;
    return GetCumulativeRowHeight(row) - (above ? rowHeights_[static_cast<size_t>(row)] : 0);
}

// ---------------------------------------------------------------- reload

void CCTableView::ReloadData(bool isClear) {
    if (!Ready()) return;
    if (isClear) ClearTableViewData();
    ITableViewDataSource* source = dataSource();
    if (!source) return;
    int n = std::max(0, source->GetNumberOfRowsForTableView(this));
    rowHeights_.assign(static_cast<size_t>(n), 0);
    isEmpty_ = n == 0;
    if (n == 0) {
        ClearAllRows();
        return;
    }
    // The remembered row stays, but never past the new end.
    recordIndex_ = std::min(recordIndex_, n - 1);
    cumulativeRowHeights_.assign(static_cast<size_t>(n), 0);
    cleanCumulativeIndex_ = -1;
    float spacing = Spacing();
    for (int r = 0; r < n; ++r) {
        if (!(source = dataSource())) return;
        Vec2 size = source->GetSizeForRowInTableView(this, r);
        rowHeights_[static_cast<size_t>(r)] = Length(isVertical ? size.y : size.x) + (r > 0 ? spacing : 0);
    }
    SetContentLength(GetCumulativeRowHeight(n - 1));
    ClearAllRows();
    SetInitialVisibleRows();
    requiresReload_ = false;
    if ((source = dataSource())) source->ReloadFinished(this);
    LayoutRebuilder::ForceRebuildLayoutImmediate(Content());
}

void CCTableView::SetInitialVisibleRows() {
    RowRange range = CalculateCurrentVisibleRowRange();
    for (int r = range.from; r < range.from + range.count; ++r) AddRow(r, true);
    visibleRowRange_ = range;
    UpdatePaddingElements();
}

// ---------------------------------------------------------------- rows

CCTableViewCell* CCTableView::TakeEmptyRow() {
    auto& pool = reusableCells_[DEF_EMPTY_ROW];
    while (!pool.empty()) {
        CCTableViewCell* cell = pool.front().Get();
        pool.pop_front();
        if (cell) return cell;
    }
    Node* n = MakeRectNode(DEF_EMPTY_ROW, reusableCellContainer_.Get());
    auto* cell = n->AddComponent<CCTableViewCell>();
    cell->reuseIdentifier_ = DEF_EMPTY_ROW;
    return cell;
}

void CCTableView::AddRow(int row, bool atEnd) {
    RectTransform* content = Content();
    ITableViewDataSource* source = dataSource();
    if (!content || !source) return;
    CCTableViewCell* cell = source->GetCellForRowInTableView(this, row);
    bool blank = cell == nullptr || cell->node() == nullptr || cell->node()->engine() != node()->engine();
    if (blank) {
        Console::Error("###### CCTableView on '" + node()->name() +
                       "': the data source gave no cell for row " + std::to_string(row) +
                       "; the row stays empty");
        cell = TakeEmptyRow();
    }
    Node* cellNode = cell->node();
    cellNode->SetParent(content->node(), false);
    auto* rect = cellNode->GetComponent<RectTransform>();
    if (!rect) rect = cellNode->AddComponent<RectTransform>();
    rect->anchoredPosition = {0, 0};
    rect->sizeDelta = {0, 0};
    cellNode->SetLocalScale(Vec3::One());
    auto* element = cellNode->GetComponent<LayoutElement>();
    if (!element) element = cellNode->AddComponent<LayoutElement>();
    element->SetPreferred(Axis(), RowLength(row) - (row > 0 ? Spacing() : 0));
    visibleCells_[row] = cell;
    int count = static_cast<int>(content->node()->ChildCount());
    cellNode->SetSiblingIndex(atEnd ? count - 2 : 1);
    if (!blank) onCellVisibilityChanged.Invoke(row, true);
}

void CCTableView::HideRowCell(int row) {
    auto it = visibleCells_.find(row);
    if (it == visibleCells_.end()) return;
    CCTableViewCell* cell = it->second.Get();
    visibleCells_.erase(it);
    bool blank = cell && cell->reuseIdentifier() == DEF_EMPTY_ROW;
    if (cell) StoreCellForReuse(cell);
    if (cell && !blank)
        if (ITableViewDataSource* source = dataSource()) source->HideCellForVisibleCells(cell, row);
    if (!blank) onCellVisibilityChanged.Invoke(row, false);
}

void CCTableView::HideRow(bool last) {
    if (visibleRowRange_.count <= 0) return;
    int row = last ? *RangeExtensions::Last(visibleRowRange_) : visibleRowRange_.from;
    --visibleRowRange_.count;
    if (!last) ++visibleRowRange_.from;
    HideRowCell(row);
}

void CCTableView::StoreCellForReuse(CCTableViewCell* cell) {
    reusableCells_[cell->reuseIdentifier()].push_back(cell);
    if (Node* pool = reusableCellContainer_.Get()) cell->node()->SetParent(pool, false);
}

CCTableViewCell* CCTableView::GetReusableCell() {
    auto it = reusableCells_.find(CCTableViewCell::DEF_REUSE_IDENTIFIER);
    if (it == reusableCells_.end()) return nullptr;
    while (!it->second.empty()) {
        CCTableViewCell* cell = it->second.front().Get();
        it->second.pop_front();
        if (cell) return cell;
    }
    return nullptr;
}

CCTableViewCell* CCTableView::GetCellAtRow(int row) const {
    auto it = visibleCells_.find(row);
    if (it == visibleCells_.end()) return nullptr;
    CCTableViewCell* cell = it->second.Get();
    return cell && cell->reuseIdentifier() != DEF_EMPTY_ROW ? cell : nullptr;
}

void CCTableView::ClearAllRows() {
    // Row by row from the front, as the range says; then whatever the map
    // still holds (rows a script's callback changed meanwhile).
    while (visibleRowRange_.count > 0 && !visibleCells_.empty()) HideRow(false);
    while (!visibleCells_.empty()) HideRowCell(visibleCells_.begin()->first);
    visibleRowRange_ = {0, 0};
}

void CCTableView::UpdatePaddingElements() {
    if (visibleRowRange_.count <= 0) return;
    int axis = Axis();
    float top = visibleRowRange_.from > 0 ? GetCumulativeRowHeight(visibleRowRange_.from - 1) : 0;
    if (LayoutElement* pad = PaddingElement(DEF_TOP_PADDING)) {
        pad->SetPreferred(axis, top);
        pad->node()->SetActive(top > 0);
    }
    float covered = GetCumulativeRowHeight(*RangeExtensions::Last(visibleRowRange_));
    float bottom = ContentLength() - covered - Spacing();
    if (LayoutElement* pad = PaddingElement(DEF_BOTTOM_PADDING)) {
        pad->SetPreferred(axis, bottom);
        pad->node()->SetActive(bottom > 0);
    }
}

void CCTableView::RefreshVisibleRows() {
    requiresRefresh_ = false;
    if (isEmpty_ || RowCount() == 0 || !Ready()) return;
    RowRange next = CalculateCurrentVisibleRowRange();
    int newFrom = next.from, newLast = next.from + next.count - 1;
    auto oldLastOpt = RangeExtensions::Last(visibleRowRange_);
    int oldFrom = visibleRowRange_.from;
    if (!oldLastOpt || *oldLastOpt < newFrom || newLast < oldFrom) {
        ClearAllRows();
        SetInitialVisibleRows();
        return;
    }
    int oldLast = *oldLastOpt;
    for (int i = oldFrom; i < newFrom; ++i) HideRow(false);
    for (int i = newLast; i < oldLast; ++i) HideRow(true);
    for (int r = visibleRowRange_.from - 1; r >= newFrom; --r) AddRow(r, false);
    for (int r = oldLast + 1; r <= newLast; ++r) AddRow(r, true);
    visibleRowRange_ = next;
    UpdatePaddingElements();
}

void CCTableView::ClearTableViewData() {
    Engine* engine = node()->engine();
    RectTransform* content = Content();
    if (!engine || !content) return;
    std::vector<Node*> doomed;
    for (auto& child : content->node()->Children()) doomed.push_back(child.get());
    for (auto& [id, list] : reusableCells_)
        for (auto& ref : list)
            if (CCTableViewCell* cell = ref.Get()) doomed.push_back(cell->node());
    for (Node* n : doomed) engine->DestroyImmediate(n);
    CreatePaddings();
    scrollY_ = scrollX_ = 0;
    if (ScrollRect* scroll = scrollRect_.Get()) scroll->StopMovement();
    content->sizeDelta = {0, 0};
    visibleCells_.clear();
    reusableCells_.clear();
    visibleRowRange_ = {0, 0};
    rowHeights_.clear();
    cumulativeRowHeights_.clear();
    cleanCumulativeIndex_ = -1;
    content->anchoredPosition = {0, 0};
}

void CCTableView::NotifyCellDimensionsChanged(int row) {
    ITableViewDataSource* source = dataSource();
    if (!source || row < 0 || row >= RowCount()) return;
    float old = rowHeights_[static_cast<size_t>(row)];
    Vec2 size = source->GetSizeForRowInTableView(this, row);
    if (row >= RowCount()) return;  // the source reloaded meanwhile
    float now = Length(isVertical ? size.y : size.x) + (row > 0 ? Spacing() : 0);
    rowHeights_[static_cast<size_t>(row)] = now;
    cleanCumulativeIndex_ = std::min(cleanCumulativeIndex_, row - 1);
    if (RangeExtensions::Contains(visibleRowRange_, row))
        if (CCTableViewCell* cell = visibleCells_[row].Get())
            if (auto* element = cell->GetComponent<LayoutElement>())
                element->SetPreferred(Axis(), now - (row > 0 ? Spacing() : 0));
    SetContentLength(ContentLength() + now - old);
    requiresRefresh_ = true;
}

// ---------------------------------------------------------------- scrolling

void CCTableView::OnScrollValueChanged(Vec2 value) {
    if (isVertical) {
        float scrollable = scrollableHeight();
        scrollY_ = scrollable > 0 ? std::clamp((1 - value.y) * scrollable, 0.0f, scrollable) : 0;
    } else {
        float scrollable = scrollableWidth();
        scrollX_ = scrollable > 0 ? std::clamp(value.x * scrollable, 0.0f, scrollable) : 0;
    }
    requiresRefresh_ = true;
    LayoutRebuilder::ForceRebuildLayoutImmediate(Content());
    if (ITableViewDataSource* source = dataSource()) source->ScrollRectOnValueChanged(value);
}

namespace {
// [0, the start of the last row], within [0, the scrollable length].
float ClampOffset(float value, float lastRowStart, float scrollable) {
    if (!std::isfinite(value)) value = 0;
    float hi = std::max(0.0f, std::min(lastRowStart, scrollable));
    return std::clamp(value, 0.0f, hi);
}
}  // namespace

void CCTableView::SetScrollY(float value) {
    if (isEmpty_ || RowCount() == 0) return;
    float scrollable = scrollableHeight();
    value = ClampOffset(value, GetScrollYForRow(RowCount() - 1, true), scrollable);
    if (value == scrollY_) return;
    scrollY_ = value;
    requiresRefresh_ = true;
    if (ScrollRect* scroll = scrollRect_.Get())
        scroll->SetVerticalNormalizedPosition(scrollable > 0 ? 1 - value / scrollable : 1);
}

void CCTableView::SetScrollX(float value) {
    if (isEmpty_ || RowCount() == 0) return;
    float scrollable = scrollableWidth();
    value = ClampOffset(value, GetScrollYForRow(RowCount() - 1, true), scrollable);
    if (value == scrollX_) return;
    scrollX_ = value;
    requiresRefresh_ = true;
    if (ScrollRect* scroll = scrollRect_.Get())
        scroll->SetHorizontalNormalizedPosition(scrollable > 0 ? value / scrollable : 0);
}

void CCTableView::MoveContentAlongAxis(float delta, std::function<void()> done) {
    RectTransform* content = Content();
    if (!content) return;
    Ref<RectTransform> c(content);
    bool vertical = isVertical;
    // A vertical list scrolls on as its content moves up; a horizontal one as it moves left.
    float amount = vertical ? delta : -delta;
    auto get = [c, vertical] { return vertical ? c.Get()->anchoredPosition.y : c.Get()->anchoredPosition.x; };
    auto set = [c, vertical](float v) {
        (vertical ? c.Get()->anchoredPosition.y : c.Get()->anchoredPosition.x) = v;
    };
    Tweens::To(Ref<Object>(content), get, set, amount, DEF_MOVE_SECONDS)
        ->SetRelative()
        ->OnComplete(std::move(done));
}

void CCTableView::PlaceContentAlongAxis(float offset) {
    RectTransform* content = Content();
    if (!content) return;
    if (isVertical)
        content->anchoredPosition.y = offset;
    else
        content->anchoredPosition.x = -offset;
    (isVertical ? scrollY_ : scrollX_) = offset;
}

void CCTableView::ShowCenter(int index, std::function<void()> call) {
    int n = RowCount();
    if (n == 0) {
        LogMan::Debug(std::string("Cell of number is ") + "0");
        return;
    }
    index = std::clamp(index, 0, n - 1);
    int half = CalculateCurrentVisibleRowRange().count / 2;
    int recorded = std::min(recordIndex_, n - 1);
    float prior = recorded >= 1 ? RowLength(recorded) * static_cast<float>(recorded - half) : 0;
    float offset = RowLength(index) * static_cast<float>(index - half) - prior;
    if (call) {
        MoveContentAlongAxis(offset, [self = Ref<CCTableView>(this), call = std::move(call), index] {
            call();
            if (CCTableView* t = self.Get()) t->recordIndex_ = index;
        });
        RefreshVisibleRows();
        return;
    }
    float scrollable = std::max(0.0f, isVertical ? scrollableHeight() : scrollableWidth());
    PlaceContentAlongAxis(std::min(scrollable, std::max(offset, 0.0f)));
    recordIndex_ = index;
    RefreshVisibleRows();
}

void CCTableView::ShowBottom(std::function<void()> call) {
    RectTransform* content = Content();
    if (!content) return;
    if (ScrollRect* scroll = scrollRect_.Get()) scroll->StopMovement();
    if (ContentLength() <= OwnLength()) return;
    float scrollable = isVertical ? scrollableHeight() : scrollableWidth();
    if (call) {
        float at = isVertical ? content->anchoredPosition.y : -content->anchoredPosition.x;
        MoveContentAlongAxis(scrollable - at, std::move(call));
        return;
    }
    PlaceContentAlongAxis(std::max(scrollable, 0.0f));
    RefreshVisibleRows();
}

}  // namespace cove

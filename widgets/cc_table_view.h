#pragma once
// A virtualised list for scripts: any number of rows of differing lengths,
// of which only the rows that meet the viewport have a cell node. Cells
// that scroll out of view wait in a pool and go back to the scripts for the
// next row that scrolls in.
//
// The table view sits on the node of a scroll container (engine/scroll_rect.h)
// whose content carries a vertical or a horizontal stacking layout and has
// no children of its own. Under the content the table keeps two padding
// nodes, "TopPadding" first and "Bottom" last, that stand in for the rows
// before and after the visible ones, so that each visible cell sits where
// it would sit if every row had a cell. Pooled cells wait under the
// inactive node "ReusableCells".
//
// Scroll offsets count from the start of the content to the leading edge of
// the viewport. A vertical list runs downwards; a horizontal one runs from
// left to right, so its content moves left (to -scrollX) as the offset
// grows, and its normalised x is scrollX / scrollableWidth.
//
// A data source that gives no cell for a row is reported with an error line
// and the row stays empty (a blank placeholder of the row's length that the
// table view owns and never hands to scripts).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/ui_event.h"
#include "widgets/cc_table_view_cell.h"
#include "widgets/range_extensions.h"
#include "widgets/table_view_data_source.h"

namespace cove {

class HorizontalLayoutGroup;
class LayoutElement;
class RectTransform;
class ScrollRect;
class VerticalLayoutGroup;

class CCTableView : public Component {
    COVE_COMPONENT(CCTableView)
public:
    static constexpr const char* DEF_TOP_PADDING = "TopPadding";
    static constexpr const char* DEF_BOTTOM_PADDING = "Bottom";
    static constexpr const char* DEF_REUSABLE_CELLS = "ReusableCells";
    static constexpr const char* DEF_EMPTY_ROW = "EmptyRow";
    static constexpr double DEF_MOVE_SECONDS = 0.5;

    // (row, visible): true after a row's cell is added, false after it is hidden.
    UIEvent<int, bool> onCellVisibilityChanged;
    // True when a vertical stacking layout is on the node or below it.
    bool isVertical = false;

    ITableViewDataSource* dataSource() const;
    // Stores the source and asks for a reload in the next frame.
    void SetDataSource(ITableViewDataSource* source);
    // True until a reload finds rows, and again after one finds none.
    bool isEmpty() const { return isEmpty_; }
    bool RequiresReload() const { return requiresReload_; }
    void SetRequiresReload() { requiresReload_ = true; }

    // The front cell of the pool, taken out of it; none when it is empty.
    CCTableViewCell* GetReusableCell();
    // Asks the data source for the rows again; with isClear every cell
    // (visible and pooled) is destroyed first and the content goes back to
    // its start.
    void ReloadData(bool isClear);
    // The row's visible cell; none for rows without one.
    CCTableViewCell* GetCellAtRow(int row) const;
    RowRange visibleRowRange() const { return visibleRowRange_; }
    // A row's size has changed: asks for it again and moves what follows.
    void NotifyCellDimensionsChanged(int row);
    // The content's length minus the table view's, down (across).
    float scrollableHeight() const;
    float scrollableWidth() const;
    float scrollY() const { return scrollY_; }
    float scrollX() const { return scrollX_; }
    // Ignored while empty; clamped to the start of the last row and to the
    // scrollable length.
    void SetScrollY(float value);
    void SetScrollX(float value);
    // The offset of the row's start (above) or end.
    float GetScrollYForRow(int row, bool above);
    // Brings a row (clamped into the list) towards the centre: with `call`,
    // the content glides there in 0.5 s and `call` runs at the end; without,
    // it jumps.
    void ShowCenter(int index, std::function<void()> call);
    // Scrolls to the end of the list, gliding when there is a `call`.
    void ShowBottom(std::function<void()> call);

    int RowCount() const { return static_cast<int>(rowHeights_.size()); }
    // The row's length along the scroll axis, spacing before it included.
    float RowLength(int row) const;
    // The offset of the end of the row (sums computed as far as asked).
    float GetCumulativeRowHeight(int row);
    // The first row whose end lies at or beyond `value` (within the rows
    // startIndex..endIndex); 0 without rows.
    int FindIndexOfRowAtValue(float value);
    int FindIndexOfRowAtValue(float value, int startIndex, int endIndex);
    RowRange CalculateCurrentVisibleRowRange();
    // The row that ShowCenter last centred; -1 when none.
    int RecordIndex() const { return recordIndex_; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

private:
    int Axis() const { return isVertical ? 1 : 0; }
    float Spacing() const;
    RectTransform* Content() const;
    float ContentLength() const;
    float OwnLength() const;
    void SetContentLength(float length);
    bool Ready() const;
    Node* MakeRectNode(const std::string& name, Node* parent);
    void CreatePaddings();
    LayoutElement* PaddingElement(const char* name) const;

    void OnScrollValueChanged(Vec2 value);
    void SetInitialVisibleRows();
    void AddRow(int row, bool atEnd);
    void HideRow(bool last);
    void HideRowCell(int row);
    void StoreCellForReuse(CCTableViewCell* cell);
    CCTableViewCell* TakeEmptyRow();
    void UpdatePaddingElements();
    void RefreshVisibleRows();
    void ClearAllRows();
    void ClearTableViewData();
    void MoveContentAlongAxis(float delta, std::function<void()> done);
    void PlaceContentAlongAxis(float offset);

    Ref<Component> dataSourceOwner_;
    ITableViewDataSource* dataSource_ = nullptr;
    bool isEmpty_ = true;
    bool requiresReload_ = false;
    bool requiresRefresh_ = false;
    Ref<ScrollRect> scrollRect_;
    Ref<VerticalLayoutGroup> verticalLayoutGroup_;
    Ref<HorizontalLayoutGroup> horizontalLayoutGroup_;
    Ref<Node> reusableCellContainer_;
    std::vector<float> rowHeights_;
    std::vector<float> cumulativeRowHeights_;
    int cleanCumulativeIndex_ = -1;
    std::map<int, Ref<CCTableViewCell>> visibleCells_;
    RowRange visibleRowRange_;
    std::map<std::string, std::deque<Ref<CCTableViewCell>>> reusableCells_;
    float scrollY_ = 0;
    float scrollX_ = 0;
    int recordIndex_ = -1;
    uint64_t valueChangedListener_ = 0;
};

}  // namespace cove

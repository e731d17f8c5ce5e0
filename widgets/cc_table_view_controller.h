#pragma once
// The data source that scripts build lists with: it answers a table view by
// calling the script functions kept in its fields (DeletegateCall).
//
//     ctrl.m_tableView = tableView     -- points the table's data source here
//     ctrl.GetCellCount = function(tv) return 100 end
//     ctrl.GetCellSize = function(tv, i) return 600, 80 end
//     ctrl.UpdateCell = function(tv, i) ... return cell end
//
// Setting m_tableView (in a template, or from a script) makes the table's
// data source this controller, which asks for a reload in the next frame.
#include "engine/component.h"
#include "engine/reflection.h"
#include "widgets/cc_table_view.h"
#include "widgets/deletegate_call.h"
#include "widgets/table_view_data_source.h"

namespace cove {

class CCTableViewController : public Component, public ITableViewDataSource {
    COVE_COMPONENT(CCTableViewController)
public:
    static constexpr const char* DEF_NO_UPDATE_CELL_DATA = "updateCellData is null in updateTableView";

    // The table view it serves (set in the scene; SetTableView from code).
    Ref<CCTableView> m_tableView;
    // The last row count GetCellCount gave; the row count when it is not set.
    int m_numRows = 0;
    DeletegateCall::FuncCount GetCellCount;
    DeletegateCall::FuncSize GetCellSize;
    DeletegateCall::FuncUpdateCell UpdateCell;
    DeletegateCall::FuncLoadFinish LoadFinish;
    DeletegateCall::FuncHideCell HideCell;
    DeletegateCall::FuncScrollRectOnValueChanged ScrollOnValueChanged;
    DeletegateCall::FuncUpdateCellData UpdateCellData;

    // Serves `table` from now on (and no longer the one before, if it was
    // served by this controller).
    void SetTableView(CCTableView* table);

    int GetNumberOfRowsForTableView(CCTableView* tableView) override;
    Vec2 GetSizeForRowInTableView(CCTableView* tableView, int row) override;
    CCTableViewCell* GetCellForRowInTableView(CCTableView* tableView, int row) override;
    void HideCellForVisibleCells(CCTableViewCell* tableViewCell, int row) override;
    void ScrollRectOnValueChanged(Vec2 value) override;
    void ReloadFinished(CCTableView* tableView) override;

    void ReloadData(bool isClear);
    void ShowCenter(int index, std::function<void()> call);
    void ShowBottom(std::function<void()> call);
    // The table's visible cell of the row; none for a row without one (and
    // for the padding nodes).
    CCTableViewCell* GetCellAtRow(int row) const;
    // Runs UpdateCellData on every active cell below the table's viewport
    // (its first child), with the row number that the cell node's name gives.
    void updateTableView();

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace cove

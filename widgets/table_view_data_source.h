#pragma once
// What a table view asks of whoever supplies its rows. Scripts never
// implement it: CCTableViewController does, by calling their functions.
#include "engine/math.h"

namespace cove {

class CCTableView;
class CCTableViewCell;

class ITableViewDataSource {
public:
    virtual ~ITableViewDataSource() = default;

    virtual int GetNumberOfRowsForTableView(CCTableView* tableView) = 0;
    // (width, height) of the row.
    virtual Vec2 GetSizeForRowInTableView(CCTableView* tableView, int row) = 0;
    // The row's cell; none is a fault of the source, which the table view
    // reports and shows as an empty row.
    virtual CCTableViewCell* GetCellForRowInTableView(CCTableView* tableView, int row) = 0;
    // The row's cell has just gone to the pool.
    virtual void HideCellForVisibleCells(CCTableViewCell* tableViewCell, int row) = 0;
    // The scroll container's normalised position after a move.
    virtual void ScrollRectOnValueChanged(Vec2 value) = 0;
    // A reload with at least one row has finished.
    virtual void ReloadFinished(CCTableView* tableView) = 0;
};

}  // namespace cove

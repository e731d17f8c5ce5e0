/*
 * Answers a table view's data source calls by passing each to a script function, with a fallback
 * where that function is not set. Awake and SetTableView make the table ask this controller, and
 * OnDestroy withdraws it again. ReloadData, ShowCenter and ShowBottom go the other way, from
 * scripts to the table, and do nothing while there is no table.
 */
#include "widgets/cc_table_view_controller.h"

#include <charconv>
#include <string>

#include "base/console.h"

namespace cove {

COVE_REGISTER_COMPONENT(CCTableViewController) {
    type.Field("m_tableView", &CCTableViewController::m_tableView)
        .Field("m_numRows", &CCTableViewController::m_numRows);
}

void CCTableViewController::Awake() {
    if (CCTableView* table = m_tableView.Get()) table->SetDataSource(this);
}

void CCTableViewController::OnDestroy() {
    // The functions go first: should the table call back while it is being detached below, it gets
    // the fallbacks and runs no script.
    GetCellCount = nullptr;
    GetCellSize = nullptr;
    UpdateCell = nullptr;
    LoadFinish = nullptr;
    HideCell = nullptr;
    ScrollOnValueChanged = nullptr;
    UpdateCellData = nullptr;
    if (CCTableView* table = m_tableView.Get()) {
        // Another data source may have taken the table over in the meantime; that one must stay.
        if (table->dataSource() == this) table->SetDataSource(nullptr);
        table->SetRequiresReload();
    }
}

void CCTableViewController::SetTableView(CCTableView* table) {
    CCTableView* old = m_tableView.Get();
    // Setting the same table again skips the detaching, but SetDataSource still runs for it below.
    if (old && old != table && old->dataSource() == this) old->SetDataSource(nullptr);
    m_tableView = table;
    if (table) table->SetDataSource(this);
}

int CCTableViewController::GetNumberOfRowsForTableView(CCTableView* tableView) {
    if (!GetCellCount) return m_numRows;
    // The answer is stored, so it outlives the function: after an answer of 100 and a cleared
    // GetCellCount, the table is still told 100.
    m_numRows = GetCellCount(tableView);
    return m_numRows;
}

Vec2 CCTableViewController::GetSizeForRowInTableView(CCTableView* tableView, int row) {
    return GetCellSize ? GetCellSize(tableView, row) : Vec2{0, 0};
}

CCTableViewCell* CCTableViewController::GetCellForRowInTableView(CCTableView* tableView, int row) {
    return UpdateCell ? UpdateCell(tableView, row) : nullptr;
}

void CCTableViewController::HideCellForVisibleCells(CCTableViewCell* tableViewCell, int row) {
    if (HideCell) HideCell(tableViewCell, row);
}

void CCTableViewController::ScrollRectOnValueChanged(Vec2 value) {
    if (ScrollOnValueChanged) ScrollOnValueChanged(value);
}

void CCTableViewController::ReloadFinished(CCTableView* tableView) {
    if (LoadFinish) LoadFinish(tableView);
}

void CCTableViewController::ReloadData(bool isClear) {
    if (CCTableView* table = m_tableView.Get()) table->ReloadData(isClear);
}

void CCTableViewController::ShowCenter(int index, std::function<void()> call) {
    if (CCTableView* table = m_tableView.Get()) table->ShowCenter(index, std::move(call));
}

void CCTableViewController::ShowBottom(std::function<void()> call) {
    if (CCTableView* table = m_tableView.Get()) table->ShowBottom(std::move(call));
}

CCTableViewCell* CCTableViewController::GetCellAtRow(int row) const {
    CCTableView* table = m_tableView.Get();
    CCTableViewCell* cell = table ? table->GetCellAtRow(row) : nullptr;
    if (!cell) return nullptr;
    // Padding nodes are told apart by name alone, so a real cell whose node bears one of these two
    // names is not found either.
    const std::string& name = cell->node()->name();
    if (name == CCTableView::DEF_TOP_PADDING || name == CCTableView::DEF_BOTTOM_PADDING) return nullptr;
    return cell;
}

namespace {
std::optional<int> DecimalRow(const std::string& name) {
    int value = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    // from_chars stops at the first character that does not fit, hence the test of the end: "12a"
    // is refused, as are "+3", " 3" and a number too big for int, while "-3" gives -3.
    if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
    return value;
}
}  // namespace

void CCTableViewController::updateTableView() {
    if (!UpdateCellData) {
        Console::Log(DEF_NO_UPDATE_CELL_DATA);
        return;
    }
    CCTableView* table = m_tableView.Get();
    Node* viewport = table && table->node()->ChildCount() > 0 ? table->node()->Child(0) : nullptr;
    if (!viewport) return;
    // The cells are gathered before any script function runs, because UpdateCellData may change
    // the node tree that is being searched. Cells with a reuse identifier of their own are left
    // out.
    std::vector<Ref<CCTableViewCell>> cells;
    for (CCTableViewCell* cell : viewport->GetComponentsInChildren<CCTableViewCell>())
        if (cell->reuseIdentifier() == CCTableViewCell::DEF_REUSE_IDENTIFIER) cells.emplace_back(cell);
    for (auto& ref : cells) {
        CCTableViewCell* cell = ref.Get();
        // An earlier round may have destroyed this cell or cleared the function, so both are
        // tested again each time.
        if (!cell || !UpdateCellData) continue;
        auto row = DecimalRow(cell->node()->name());
        if (!row) {
            Console::Error("###### CCTableViewController.updateTableView: the cell '" + cell->node()->name() +
                           "' is not named after its row; skipped");
            continue;
        }
        UpdateCellData(cell, *row);
    }
}

}  // namespace cove

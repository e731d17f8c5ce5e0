#pragma once
// The delegate types through which scripts answer a table view's
// controller. The namespace keeps its historical spelling: scripts and
// templates name it so.
#include <functional>

#include "engine/math.h"

namespace cove {

class CCTableView;
class CCTableViewCell;

namespace DeletegateCall {

using FuncCount = std::function<int(CCTableView* tableView)>;
// (width, height)
using FuncSize = std::function<Vec2(CCTableView* tableView, int index)>;
using FuncUpdateCell = std::function<CCTableViewCell*(CCTableView* tableView, int index)>;
using FuncLoadFinish = std::function<void(CCTableView* tableView)>;
using FuncHideCell = std::function<void(CCTableViewCell* cell, int index)>;
using FuncScrollRectOnValueChanged = std::function<void(Vec2 value)>;
using FuncUpdateCellData = std::function<void(CCTableViewCell* cell, int index)>;

}  // namespace DeletegateCall
}  // namespace cove

// The table view for scripts: the row range, cells, the table view and the
// controller whose functions answer it.
//   local ctrl = node:AddComponent("CCTableViewController")
//   ctrl.GetCellCount = function(tv) return #items end
//   ctrl.GetCellSize = function(tv, i) return 600, 80 end      -- or a Vector2
//   ctrl.UpdateCell = function(tv, i)
//     local cell = tv:GetReusableCell() or Node.Instantiate(template):GetComponent("CCTableViewCell")
//     cell.node.name = tostring(i); return cell                -- a cell (or its node)
//   end
//   ctrl.m_tableView = node:GetComponent("CCTableView")        -- reloads in the next frame
//   ctrl:ShowCenter(12, function() ... end)
//   local range = tv.visibleRowRange; print(range.from, range.count, range:Last())
#include <tuple>

#include "bridge/lua_bind.h"
#include "engine/detail/engine_bindings.h"
#include "engine/lua_engine.h"
#include "engine/lua_ui_event.h"
#include "widgets/cc_table_view.h"
#include "widgets/cc_table_view_cell.h"
#include "widgets/cc_table_view_controller.h"
#include "widgets/range_extensions.h"

extern "C" {
#include <lua.h>
}

namespace cove::detail {

namespace {

using lua::AnyComponent;

// RangeExtensions::Last gives an empty optional for a range without rows; here that becomes a
// script error, so a script has no special value to test for.
int Last(const RowRange& r) {
    auto last = RangeExtensions::Last(r);
    if (!last) throw lua::ScriptError(RangeExtensions::DEF_EMPTY_RANGE);
    return *last;
}

// Calls a script function and keeps `results` values on the stack for
// `read`; a failed call is reported as any callback's error and gives the
// default value.
template <typename R, typename Read, typename... A>
R CallScript(const lua::Function& fn, int results, Read read, const A&... args) {
    lua_State* L = fn.State();
    // Without a Lua state there is nothing to call, and the caller gets the same default value as
    // after a failed call.
    if (!L) return R{};
    // The stack height before the call is the fixed point of this function: the results start at
    // top + 1, and each exit below it cuts the stack back to top, so that repeated calls do not
    // make it grow.
    int top = lua_gettop(L);
    fn.Push(L);
    (lua::Push(L, args), ...);
    // The function and its arguments must lie on the stack in this order, function first. For
    // GetCellSize these are the function, the table and the row, with two results asked for.
    lua::CallResult r = lua::ProtectedCall(L, static_cast<int>(sizeof...(A)), results);
    if (!r.ok) {
        lua::detail::ReportCallbackError(r);
        lua_settop(L, top);
        return R{};
    }
    // `read` gets the index of the first result and must run before the stack is cut back, since
    // the values it reads lie above top.
    R out = read(L, top + 1);
    lua_settop(L, top);
    return out;
}

// A row size as two numbers or a Vector2.
DeletegateCall::FuncSize SizeFunction(lua::Function fn) {
    // An unset function has to stay a null delegate. A wrapper around it would count as set, and
    // the controller would call it and not take its own fallback.
    if (!fn) return nullptr;
    return [fn = std::move(fn)](CCTableView* table, int index) {
        return CallScript<Vec2>(
            fn, 2,
            [](lua_State* L, int at) {
                // Only the first value decides the form. `return 600, 80` gives 600 by 80; a
                // second value that is no number reads as 0, because lua_tonumber gives 0 for what
                // it cannot convert.
                if (lua_type(L, at) == LUA_TNUMBER)
                    return Vec2{static_cast<float>(lua_tonumber(L, at)),
                                static_cast<float>(lua_tonumber(L, at + 1))};
                // Here the whole size is in the first value, and the second is ignored.
                if (lua::IsObject<Vec2>(L, at)) return *lua::CheckObject<Vec2>(L, at);
                // Other results, nil among them, count as a size of 0 by 0.
                return Vec2{};
            },
            table, index);
    };
}

// A cell as the cell component or a node that carries one.
DeletegateCall::FuncUpdateCell CellFunction(lua::Function fn) {
    // Null stays null for the same reason as in SizeFunction: GetCellForRowInTableView tests
    // UpdateCell before it calls it.
    if (!fn) return nullptr;
    return [fn = std::move(fn)](CCTableView* table, int index) {
        return CallScript<CCTableViewCell*>(
            fn, 1,
            [](lua_State* L, int at) -> CCTableViewCell* {
                // The component is tried first, then a node, on which the component is looked up.
                // A script may therefore return what it has at hand, the cell or the instantiated
                // node.
                if (lua::IsObject<CCTableViewCell>(L, at)) return lua::CheckObject<CCTableViewCell>(L, at);
                if (lua::IsObject<Node>(L, at))
                    return lua::CheckObject<Node>(L, at)->GetComponent<CCTableViewCell>();
                // No cell for this row: nil and values of other types end here, as does a failed
                // call through the default value of CallScript.
                return nullptr;
            },
            table, index);
    };
}

void BindRange(lua_State* L) {
    // Rows count from `from`, and the factory stores both numbers as given, without a check; an
    // empty range is therefore a valid object, and it is Last that refuses it.
    lua::Class<RowRange>(L, "RowRange")
        .Factory([](int from, int count) {
            return RowRange{from, count};
        })
        .Field("from", &RowRange::from)
        .Field("count", &RowRange::count)
        .Method("Last", &Last)
        .Method("Contains", [](const RowRange& r, int num) { return RangeExtensions::Contains(r, num); });
    // The same two functions once more as statics, so `range:Last()` and
    // `RangeExtensions.Last(range)` give the same result and raise the same error.
    lua::Class<RangeExtensions>(L, "RangeExtensions")
        .Static("Last", &Last)
        .Static("Contains", [](const RowRange& r, int num) { return RangeExtensions::Contains(r, num); });
}

void BindTable(lua_State* L) {
    lua::BindComponentType<CCTableViewCell>("CCTableViewCell");
    lua::Class<CCTableViewCell>(L, "CCTableViewCell")
        .Base<Component>()
        .Property("reuseIdentifier", [](const CCTableViewCell& c) { return c.reuseIdentifier(); });
    lua::BindUIEvent<int, bool>(L, "UIEventIntBool");
    using T = CCTableView;
    lua::BindComponentType<T>("CCTableView");
    // The two directions of dataSource differ. The getter casts from the interface to Component,
    // so a source that is not a component reads as null; the setter takes a CCTableViewController
    // and no other kind of source. ReloadData without an argument means false.
    lua::Class<T>(L, "CCTableView")
        .Base<Component>()
        .Property("onCellVisibilityChanged",
                  [](T& t) {
                      return lua::EventRef<int, bool>{&t, &t.onCellVisibilityChanged};
                  })
        .Property("isEmpty", &T::isEmpty)
        .Property("isVertical", [](const T& t) { return t.isVertical; })
        .Property(
            "dataSource", [](const T& t) { return AnyComponent{dynamic_cast<Component*>(t.dataSource())}; },
            [](T& t, CCTableViewController* c) { t.SetDataSource(c); })
        .Property("visibleRowRange", &T::visibleRowRange)
        .Property("scrollableHeight", &T::scrollableHeight)
        .Property("scrollableWidth", &T::scrollableWidth)
        .Property("scrollY", &T::scrollY, &T::SetScrollY)
        .Property("scrollX", &T::scrollX, &T::SetScrollX)
        .Method("GetReusableCell", &T::GetReusableCell)
        .Method("ReloadData",
                [](T& t, std::optional<bool> isClear) { t.ReloadData(isClear.value_or(false)); })
        .Method("GetCellAtRow", &T::GetCellAtRow)
        .Method("NotifyCellDimensionsChanged", &T::NotifyCellDimensionsChanged)
        .Method("GetScrollYForRow", [](T& t, int row, bool above) { return t.GetScrollYForRow(row, above); })
        .Method("ShowCenter",
                [](T& t, int index, std::function<void()> call) { t.ShowCenter(index, std::move(call)); })
        .Method("ShowBottom", [](T& t, std::function<void()> call) { t.ShowBottom(std::move(call)); });
}

// Builds a getter from a pointer to member, so one template serves delegates of different function
// types. The getter returns a copy of the delegate, not a reference into the controller.
template <typename F>
auto Delegate(F CCTableViewController::*member) {
    return [member](const CCTableViewController& c) { return c.*member; };
}
// The matching setter, for delegates whose type the bridge can make from a script function by
// itself. GetCellSize and UpdateCell do not use it, because their scripts may answer in more than
// one form and need SizeFunction and CellFunction.
template <typename F>
auto SetDelegate(F CCTableViewController::*member) {
    return [member](CCTableViewController& c, F f) { c.*member = std::move(f); };
}

void BindController(lua_State* L) {
    using C = CCTableViewController;
    lua::BindComponentType<C>("CCTableViewController");
    // m_tableView is a property and not a plain field because an assignment has to run
    // SetTableView, which lets go of the old table and registers with the new one. Writing
    // m_numRows only stores the number and asks for no reload; it counts as the row count while
    // GetCellCount is not set.
    lua::Class<C>(L, "CCTableViewController")
        .Base<Component>()
        .Property(
            "m_tableView", [](const C& c) { return c.m_tableView.Get(); },
            [](C& c, CCTableView* t) { c.SetTableView(t); })
        .Property(
            "m_numRows", [](const C& c) { return c.m_numRows; }, [](C& c, int n) { c.m_numRows = n; })
        .Property("GetCellCount", Delegate(&C::GetCellCount), SetDelegate(&C::GetCellCount))
        .Property("GetCellSize", Delegate(&C::GetCellSize),
                  [](C& c, lua::Function fn) { c.GetCellSize = SizeFunction(std::move(fn)); })
        .Property("UpdateCell", Delegate(&C::UpdateCell),
                  [](C& c, lua::Function fn) { c.UpdateCell = CellFunction(std::move(fn)); })
        .Property("LoadFinish", Delegate(&C::LoadFinish), SetDelegate(&C::LoadFinish))
        .Property("HideCell", Delegate(&C::HideCell), SetDelegate(&C::HideCell))
        .Property("ScrollOnValueChanged", Delegate(&C::ScrollOnValueChanged),
                  SetDelegate(&C::ScrollOnValueChanged))
        .Property("UpdateCellData", Delegate(&C::UpdateCellData), SetDelegate(&C::UpdateCellData))
        .Method("ReloadData",
                [](C& c, std::optional<bool> isClear) { c.ReloadData(isClear.value_or(false)); })
        .Method("ShowCenter",
                [](C& c, int index, std::function<void()> call) { c.ShowCenter(index, std::move(call)); })
        .Method("ShowBottom", [](C& c, std::function<void()> call) { c.ShowBottom(std::move(call)); })
        .Method("GetCellAtRow", &C::GetCellAtRow)
        .Method("updateTableView", &C::updateTableView);
}

}  // namespace

// The entry point for the engine's bindings; the three helpers are local to this file. RowRange
// comes before CCTableView, which hands such ranges out as visibleRowRange.
void BindTableView(lua_State* L) {
    BindRange(L);
    BindTable(L);
    BindController(L);
}

}  // namespace cove::detail

// The curve scroll view for scripts.
//   local view = node:AddComponent("CurveScrollView")     -- beside a vertical ScrollRect
//   view.scrollRect = scroll; view.itemGoRes = template; view.spacing = 100; view.parabolaP = 500
//   view.UpdateCurveItem = function(index, item) ... end  -- index from 0
//   view.SelectCurveItem = function(number) ... end       -- item number from 1
//   view:MoveToTargetItem(3, CurveScrollView.MoveItemType.ClickMove)   -- also MoveItemType.ClickMove
#include "bridge/lua_bind.h"
#include "engine/detail/engine_bindings.h"
#include "engine/lua_engine.h"
#include "engine/scroll_rect.h"
#include "engine/ui.h"
#include "widgets/curve_scroll_view.h"

#include <lua.hpp>

namespace cove::detail {

void BindCurveScrollView(lua_State* L) {
    using C = CurveScrollView;
    lua::BindComponentType<C>("CurveScrollView");
    // Scripts can write the settings but only read what layout and moves work out, such as
    // nowItem, isScrollAnim, startY and originPos. InitCurveData is not bound, so spacing and
    // maxCount should be set before Start, which measures with them and makes the items once.
    // UpdateItemAllPos(false) lays the existing items out again, whereas UpdateItemAllPos(true)
    // instantiates a further maxCount items on each call.
    lua::Class<C>(L, "CurveScrollView")
        .Base<Component>()
        .Enum<MoveItemType>("MoveItemType", {{"InitMove", MoveItemType::InitMove},
                                             {"ScrollMove", MoveItemType::ScrollMove},
                                             {"ClickMove", MoveItemType::ClickMove}})
        .Property(
            "itemGoRes", [](const C& c) { return c.itemGoRes.Get(); }, [](C& c, Node* n) { c.itemGoRes = n; })
        .Property(
            "selectTrans", [](const C& c) { return lua::AnyComponent{c.selectTrans.Get()}; },
            [](C& c, RectTransform* r) { c.selectTrans = r; })
        .Property(
            "scrollRect", [](const C& c) { return lua::AnyComponent{c.scrollRect.Get()}; },
            [](C& c, ScrollRect* s) { c.scrollRect = s; })
        .Field("spacing", &C::spacing)
        .Field("parabolaP", &C::parabolaP)
        .Field("isScale", &C::isScale)
        .Field("maxCount", &C::maxCount)
        .Property("nowItem", [](const C& c) { return c.nowItem.Get(); })
        .Property("isScrollAnim", [](const C& c) { return c.isScrollAnim; })
        .Property("itemHeight", [](const C& c) { return c.itemHeight; })
        .Property("startY", [](const C& c) { return c.startY; })
        .Property("originPos", [](const C& c) { return c.originPos; })
        .Property("scrollViewRect", [](const C& c) { return c.scrollViewRect; })
        .Field("UpdateCurveItem", &C::UpdateCurveItem)
        .Field("SelectCurveItem", &C::SelectCurveItem)
        .Static("GetMoveTime", &C::GetMoveTime)
        .Method("MoveToTargetItem", &C::MoveToTargetItem)
        .Method("UpdateItemAllPos", &C::UpdateItemAllPos);
    // The enum by its own name as well.
    lua_getglobal(L, "CurveScrollView");
    // The class table is on top of the stack at this point. This pushes its MoveItemType field
    // above it, lua_setglobal takes that value off again, and the last pop removes the class
    // table, so the stack ends as high as it began.
    lua_getfield(L, -1, "MoveItemType");
    lua_setglobal(L, "MoveItemType");
    lua_pop(L, 1);
}

}  // namespace cove::detail

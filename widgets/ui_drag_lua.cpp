// Drags for scripts: a draggable button, a scroll container that raises its
// drags, and a mask with a hole.
//   local drag = node:AddComponent("UIDrag")
//   drag.m_ScrollRect = list; drag.m_DistanceX = 30; drag.m_DistanceY = 10
//   drag.m_BeginDrag = function(data, under, x, y) ... end     -- m_OnDrag, m_EndDrag alike
//   local slider = node:AddComponent("SliderRect")              -- a ScrollRect
//   slider.onDrag:AddListener(function(data) print(data.x, data.y) end)
//   overlay:AddComponent("HoleMask")                            -- touches pass only inside it
#include "bridge/lua_bind.h"
#include "engine/detail/engine_bindings.h"
#include "engine/lua_engine.h"
#include "engine/lua_ui_event.h"
#include "engine/scroll_rect.h"
#include "widgets/hole_mask.h"
#include "widgets/slider_rect.h"
#include "widgets/ui_drag.h"

namespace cove::detail {

void BindUIDrag(lua_State* L) {
    using D = UIDrag;
    lua::BindComponentType<D>("UIDrag");
    lua::Class<D>(L, "UIDrag")
        .Base<Button>()
        .Field("m_BeginDrag", &D::m_BeginDrag)
        .Field("m_OnDrag", &D::m_OnDrag)
        .Field("m_EndDrag", &D::m_EndDrag)
        .Property(
            "m_ScrollRect", [](const D& d) { return lua::AnyComponent{d.m_ScrollRect.Get()}; },
            [](D& d, ScrollRect* s) { d.m_ScrollRect = s; })
        .Field("m_DistanceX", &D::m_DistanceX)
        .Field("m_DistanceY", &D::m_DistanceY)
        .Property("m_DragState", [](const D& d) { return d.m_DragState; })
        .Property("m_FristTouchPos", [](const D& d) { return d.m_FristTouchPos; });

    using S = SliderRect;
    lua::BindComponentType<S>("SliderRect");
    lua::Class<S>(L, "SliderRect")
        .Base<ScrollRect>()
        .Property("onBeginDrag",
                  [](S& s) {
                      return lua::EventRef<PointerEventData>{&s, &s.onBeginDrag};
                  })
        .Property("onDrag",
                  [](S& s) {
                      return lua::EventRef<PointerEventData>{&s, &s.onDrag};
                  })
        .Property("onEndDrag", [](S& s) {
            return lua::EventRef<PointerEventData>{&s, &s.onEndDrag};
        });

    lua::BindComponentType<HoleMask>("HoleMask");
    lua::Class<HoleMask>(L, "HoleMask").Base<Mask>();
}

}  // namespace cove::detail

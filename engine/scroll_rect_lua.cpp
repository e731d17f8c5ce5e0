// The scroll container and the stacking layouts for scripts.
//   local scroll = node:AddComponent("ScrollRect")
//   scroll.content = contentRect; scroll.vertical = true; scroll.horizontal = false
//   scroll.onValueChanged:AddListener(function(pos) print(pos.x, pos.y) end)
//   scroll.verticalNormalizedPosition = 1          -- the top
//   scroll:StopMovement()
//   scroll:OnBeginDrag(x, y) / OnDrag(x, y) / OnEndDrag(x, y)   -- a drag taken elsewhere, in screen pixels
//   local group = content:AddComponent("VerticalLayoutGroup")
//   group.spacing = 10; group:SetPadding(8, 8, 4, 4); group.childAlignment =
//   LayoutGroup.Alignment.UpperCenter LayoutRebuilder.ForceRebuildLayoutImmediate(contentRect)
#include <tuple>

#include "engine/detail/engine_bindings.h"
#include "engine/layout_element.h"
#include "engine/layout_group.h"
#include "engine/lua_ui_event.h"
#include "engine/scroll_rect.h"
#include "engine/ui.h"

namespace cove::detail {

namespace {

using lua::AnyComponent;

template <typename T, typename V>
auto Get(V T::*member) {
    return [member](const T& o) { return o.*member; };
}
template <typename T, typename V>
auto Set(V T::*member) {
    return [member](T& o, V v) { o.*member = std::move(v); };
}

PointerEvent At(float x, float y) {
    PointerEvent e;
    e.position = {x, y};
    e.pressPosition = e.position;
    e.dragging = true;
    return e;
}

void BindLayouts(lua_State* L) {
    using E = LayoutElement;
    lua::BindComponentType<E>("LayoutElement");
    lua::Class<E>(L, "LayoutElement")
        .Base<Component>()
        .Property("ignoreLayout", Get(&E::ignoreLayout), Set(&E::ignoreLayout))
        .Property("minWidth", Get(&E::minWidth), Set(&E::minWidth))
        .Property("minHeight", Get(&E::minHeight), Set(&E::minHeight))
        .Property("preferredWidth", Get(&E::preferredWidth), Set(&E::preferredWidth))
        .Property("preferredHeight", Get(&E::preferredHeight), Set(&E::preferredHeight))
        .Property("flexibleWidth", Get(&E::flexibleWidth), Set(&E::flexibleWidth))
        .Property("flexibleHeight", Get(&E::flexibleHeight), Set(&E::flexibleHeight));
    using G = LayoutGroup;
    lua::BindComponentType<G>("LayoutGroup");
    lua::Class<G>(L, "LayoutGroup")
        .Base<Component>()
        .Enum<int>("Alignment", detail::AlignmentMembers<G>())
        .Property("spacing", Get(&G::spacing), Set(&G::spacing))
        .Property("childAlignment", Get(&G::childAlignment), Set(&G::childAlignment))
        .Property("childControlWidth", Get(&G::childControlWidth), Set(&G::childControlWidth))
        .Property("childControlHeight", Get(&G::childControlHeight), Set(&G::childControlHeight))
        .Property("childForceExpandWidth", Get(&G::childForceExpandWidth), Set(&G::childForceExpandWidth))
        .Property("childForceExpandHeight", Get(&G::childForceExpandHeight), Set(&G::childForceExpandHeight))
        .Method("SetPadding",
                [](G& g, float left, float right, float top, float bottom) {
                    g.padding = {left, right, top, bottom};
                })
        .Method("GetPadding",
                [](const G& g) {
                    return std::tuple<float, float, float, float>{g.padding.left, g.padding.right,
                                                                  g.padding.top, g.padding.bottom};
                })
        .Method("GetPreferredSize", [](const G& g, int axis) { return g.PreferredSize(axis); })
        .Method("GetMinSize", [](const G& g, int axis) { return g.MinSize(axis); })
        .Method("SetLayout", &G::SetLayout);
    lua::BindComponentType<VerticalLayoutGroup>("VerticalLayoutGroup");
    lua::Class<VerticalLayoutGroup>(L, "VerticalLayoutGroup").Base<G>();
    lua::BindComponentType<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    lua::Class<HorizontalLayoutGroup>(L, "HorizontalLayoutGroup").Base<G>();
    lua::Class<LayoutRebuilder>(L, "LayoutRebuilder")
        .Static("ForceRebuildLayoutImmediate",
                [](RectTransform& rect) { LayoutRebuilder::ForceRebuildLayoutImmediate(&rect); })
        .Static("MarkLayoutForRebuild", [](LayoutGroup& g) { LayoutRebuilder::MarkForRebuild(&g); });
    lua::Class<LayoutUtility>(L, "LayoutUtility")
        .Static("GetMinSize",
                [](const RectTransform& r, int axis) { return LayoutUtility::GetMinSize(r, axis); })
        .Static("GetPreferredSize",
                [](const RectTransform& r, int axis) { return LayoutUtility::GetPreferredSize(r, axis); });
}

void BindScrollRect(lua_State* L) {
    lua::BindUIEvent<Vec2>(L, "UIEventVector2");
    using S = ScrollRect;
    lua::BindComponentType<S>("ScrollRect");
    lua::Class<S>(L, "ScrollRect")
        .Base<Component>()
        .Enum<int>("MovementType",
                   {{"Unrestricted", S::Unrestricted}, {"Elastic", S::Elastic}, {"Clamped", S::Clamped}})
        .Property(
            "content", [](const S& s) { return AnyComponent{s.content.Get()}; },
            [](S& s, RectTransform* r) { s.content = r; })
        .Property(
            "viewport", [](const S& s) { return AnyComponent{s.viewport.Get()}; },
            [](S& s, RectTransform* r) { s.viewport = r; })
        .Property("horizontal", Get(&S::horizontal), Set(&S::horizontal))
        .Property("vertical", Get(&S::vertical), Set(&S::vertical))
        .Property("movementType", Get(&S::movementType), Set(&S::movementType))
        .Property("elasticity", Get(&S::elasticity), Set(&S::elasticity))
        .Property("inertia", Get(&S::inertia), Set(&S::inertia))
        .Property("decelerationRate", Get(&S::decelerationRate), Set(&S::decelerationRate))
        .Property("velocity", &S::velocity, &S::SetVelocity)
        .Property("normalizedPosition", &S::normalizedPosition,
                  [](S& s, const Vec2& v) { s.SetNormalizedPosition(v); })
        .Property("horizontalNormalizedPosition", &S::horizontalNormalizedPosition,
                  &S::SetHorizontalNormalizedPosition)
        .Property("verticalNormalizedPosition", &S::verticalNormalizedPosition,
                  &S::SetVerticalNormalizedPosition)
        .Property("dragging", &S::Dragging)
        .Property("onValueChanged",
                  [](S& s) {
                      return lua::EventRef<Vec2>{&s, &s.onValueChanged};
                  })
        .Method("StopMovement", &S::StopMovement)
        .Method("OnBeginDrag", [](S& s, float x, float y) { s.OnBeginDrag(At(x, y)); })
        .Method("OnDrag", [](S& s, float x, float y) { s.OnDrag(At(x, y)); })
        .Method("OnEndDrag", [](S& s, float x, float y) { s.OnEndDrag(At(x, y)); });
}

}  // namespace

void BindScrolling(lua_State* L) {
    BindLayouts(L);
    BindScrollRect(L);
}

}  // namespace cove::detail

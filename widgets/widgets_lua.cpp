// The widgets folder's classes for scripts.
//   Ex_String, Ex_Vector, Ex_Others, Ex_Node, Ex_Transform: see their *_lua.cpp
//   GameUtility.*: see game_utility_lua.cpp
#include "bridge/lua_bind.h"
#include "widgets/detail/widgets_bindings.h"

namespace cove {

namespace detail {
// Declared by hand, so name, namespace and parameter must match the definitions exactly; a
// mismatch compiles here and shows up only when linking.
void BindImageTookit(lua_State* L);
void BindUIRoot(lua_State* L);
void BindTableView(lua_State* L);
void BindPageView(lua_State* L);
void BindScreenFitting(lua_State* L);
void BindSortingLayerMono(lua_State* L);
void BindMeshAndImageEffects(lua_State* L);
void BindTutorialBlock(lua_State* L);
void BindTouchMono(lua_State* L);
void BindCurveScrollView(lua_State* L);
void BindUIDrag(lua_State* L);
void BindGameUtility(lua_State* L);
}  // namespace detail

// Runs every widget binder on the same Lua state, so one call prepares one state and a second
// state needs its own.
void RegisterWidgetsBindings(lua_State* L) {
    detail::BindExString(L);
    detail::BindExVector(L);
    detail::BindExOthers(L);
    detail::BindExNode(L);
    detail::BindExTransform(L);
    detail::BindMapTiled(L);
    detail::BindSeaRenderer(L);
    detail::BindGameUtility(L);
    detail::BindImageTookit(L);
    // Binds UICapture as well, the type that the root's GetCapture hands to scripts.
    detail::BindUIRoot(L);
    detail::BindTableView(L);
    detail::BindPageView(L);
    detail::BindScreenFitting(L);
    detail::BindSortingLayerMono(L);
    detail::BindMeshAndImageEffects(L);
    detail::BindTutorialBlock(L);
    detail::BindTouchMono(L);
    detail::BindCurveScrollView(L);
    // Also brings in SliderRect and HoleMask, which have no call of their own here.
    detail::BindUIDrag(L);
}

}  // namespace cove

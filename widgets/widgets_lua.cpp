// The widgets folder's classes for scripts.
//   Ex_String.ToEscapeStr(text)   Ex_String.ToLiteralStr(text)
//   GameUtility.*                 -- see game_utility_lua.cpp
#include "bridge/lua_bind.h"
#include "widgets/ex_string.h"

namespace cove {

namespace detail {
void BindImageTookit(lua_State* L);
void BindUIRoot(lua_State* L);
void BindTableView(lua_State* L);
void BindPageView(lua_State* L);
void BindTouchMono(lua_State* L);
void BindCurveScrollView(lua_State* L);
void BindUIDrag(lua_State* L);
void BindGameUtility(lua_State* L);
}  // namespace detail

void RegisterWidgetsBindings(lua_State* L) {
    lua::Class<Ex_String>(L, "Ex_String")
        .Static("ToEscapeStr", [](std::string_view text) { return Ex_String::ToEscapeStr(text); })
        .Static("ToLiteralStr", [](std::string_view text) { return Ex_String::ToLiteralStr(text); });
    detail::BindGameUtility(L);
    detail::BindImageTookit(L);
    detail::BindUIRoot(L);
    detail::BindTableView(L);
    detail::BindPageView(L);
    detail::BindTouchMono(L);
    detail::BindCurveScrollView(L);
    detail::BindUIDrag(L);
}

}  // namespace cove

// The widgets folder's classes for scripts.
//   Ex_String.ToEscapeStr(text)   Ex_String.ToLiteralStr(text)
//   GameUtility.GetTimeStamp()    -- whole seconds since 1970, as an integer
//   GameUtility.Init()            -- makes sure the "Managers" node exists
#include "bridge/lua_bind.h"
#include "widgets/ex_string.h"
#include "widgets/game_utility.h"

namespace cove {

namespace detail {
void BindImageTookit(lua_State* L);
void BindUIRoot(lua_State* L);
void BindTableView(lua_State* L);
void BindPageView(lua_State* L);
void BindTouchMono(lua_State* L);
void BindCurveScrollView(lua_State* L);
void BindUIDrag(lua_State* L);
}  // namespace detail

void RegisterWidgetsBindings(lua_State* L) {
    lua::Class<Ex_String>(L, "Ex_String")
        .Static("ToEscapeStr", [](std::string_view text) { return Ex_String::ToEscapeStr(text); })
        .Static("ToLiteralStr", [](std::string_view text) { return Ex_String::ToLiteralStr(text); });
    lua::Class<GameUtility>(L, "GameUtility")
        .Static("GetTimeStamp", &GameUtility::GetTimeStamp)
        .Static("Init", &GameUtility::Init);
    detail::BindImageTookit(L);
    detail::BindUIRoot(L);
    detail::BindTableView(L);
    detail::BindPageView(L);
    detail::BindTouchMono(L);
    detail::BindCurveScrollView(L);
    detail::BindUIDrag(L);
}

}  // namespace cove

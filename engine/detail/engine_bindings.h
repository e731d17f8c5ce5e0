#pragma once
// The parts of the engine folder's registration function, one per binding
// file, and what they share.
#include <string>

#include "engine/lua_engine.h"

namespace cove {

class Component;
class Engine;

namespace detail {

void BindAnimationCurve(lua_State* L);
void BindMathValues(lua_State* L);
void BindNodes(lua_State* L);
void BindUiKit(lua_State* L);
void BindScene2D(lua_State* L);
void BindMaterials(lua_State* L);
void BindMeshes(lua_State* L);
void BindAnimation(lua_State* L);
void BindTweens(lua_State* L);
void BindTimeAndScreen(lua_State* L);
void BindEventSystem(lua_State* L);
void BindPhysics(lua_State* L);
void BindScrolling(lua_State* L);
void BindCameraAndEffects(lua_State* L);
void BindTouchInput(lua_State* L);
void BindControls(lua_State* L);

// The running engine; a Lua error naming `what` when there is none.
Engine& RunningEngine(const char* what);

}  // namespace detail

namespace lua {

// A component handed to scripts as its own most specific bound class (an
// Image as an Image, not as the Graphic a field holds).
struct AnyComponent {
    Component* c = nullptr;
};

template <>
struct Stack<AnyComponent> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const AnyComponent& v) { PushComponent(L, v.c); }
    static bool Is(lua_State*, int) { return false; }
    static AnyComponent Get(lua_State*, int) { return {}; }
    static const char* Name() { return "Component"; }
};

}  // namespace lua
}  // namespace cove

// Touches at a fixed rate for scripts.
//   local touch = TouchMono.Instance
//   touch.m_FunTouchBegin = function(positions, count, isSimulated) ... end  -- positions: Vector2s
//   touch.m_FunTouchMove = function(positions, count) ... end
//   touch.m_FunTouchEnd = function(positions, count) ... end
//   touch:SetTouchFPS(0.04); touch:SetEnable(1); touch:SetLock(1)
//   local x, y = touch:GetTouchXY()
//   local hit, nodes = touch:GetUIReacastResultByPos(Vector2(x, y))
//   touch:SimulationTouch(x, y)   -- TouchMono.SimulationResult.ToUi / ToTouchCallbacks / Unhandled
//   TouchMono.TouchImgOffset(texture, Vector2(0.1, -0.2))
// A callback's Lua error is logged as "###### TouchedEvent: " and the message.
#include <stdexcept>
#include <vector>

#include "bridge/lua_bind.h"
#include "engine/lua_engine.h"
#include "engine/node.h"
#include "engine/texture.h"
#include "widgets/touch_mono.h"

namespace cove::detail {

namespace {

using Positions = TouchMono::Positions;

// A script callback whose error reaches TouchMono's own error line.
template <typename... A>
std::function<void(A...)> Raising(lua::Function fn) {
    // An empty script function becomes an empty std::function, not a wrapper around nothing, so
    // the test in TouchedEvent skips it.
    if (!fn) return nullptr;
    return [fn = std::move(fn)](A... args) {
        lua::CallResult r = fn.Call(args...);
        // A failed call is only reported in the result. Throwing turns it into the std::exception
        // that TouchedEvent catches and logs; without this the script's error would go unnoticed.
        if (!r.ok) throw std::runtime_error(r.message);
    };
}

}  // namespace

// Fields are bound straight to the members and bypass the setters. Writing m_State = 1 from a
// script therefore starts no sampler, and a following SetEnable(1) returns early because the state
// already matches; scripts should switch sampling through SetEnable. m_LastTouchPos has no setter,
// and its getter returns a copy, so changing the result does not touch the component's array.
// isSampling asks whether the task runs, which can differ from m_State for a while after switching
// off.
void BindTouchMono(lua_State* L) {
    using T = TouchMono;
    lua::BindComponentType<T>("TouchMono");
    lua::Class<T>(L, "TouchMono")
        .Base<Component>()
        .Singleton([] { return T::Instance(); })
        .Enum<int>("SimulationResult", {{"ToUi", T::kSimulationToUi},
                                        {"ToTouchCallbacks", T::kSimulationToCallbacks},
                                        {"Unhandled", T::kSimulationUnhandled}})
        .Field("TOUCH_POINT_MAX", &T::TOUCH_POINT_MAX)
        .Field("m_LastTouchCount", &T::m_LastTouchCount)
        .Field("m_TouchFPS", &T::m_TouchFPS)
        .Field("m_State", &T::m_State)
        .Field("m_IsLock", &T::m_IsLock)
        .Property("m_LastTouchPos", [](const T& t) { return t.m_LastTouchPos; })
        .Property(
            "m_FunTouchBegin", [](const T& t) { return t.m_FunTouchBegin; },
            [](T& t, lua::Function fn) {
                // The argument types are spelled out because nothing in the call lets the compiler
                // deduce them, and they must match the member's signature: begin has a second int
                // for isSimulated, move and end do not.
                t.m_FunTouchBegin = Raising<const Positions&, int, int>(std::move(fn));
            })
        .Property(
            "m_FunTouchMove", [](const T& t) { return t.m_FunTouchMove; },
            [](T& t, lua::Function fn) { t.m_FunTouchMove = Raising<const Positions&, int>(std::move(fn)); })
        .Property(
            "m_FunTouchEnd", [](const T& t) { return t.m_FunTouchEnd; },
            [](T& t, lua::Function fn) { t.m_FunTouchEnd = Raising<const Positions&, int>(std::move(fn)); })
        .Property("isSampling", &T::SamplerRunning)
        .Method("Init", [](T& t) { t.Init(); })
        .Method("SetTouchFPS", &T::SetTouchFPS)
        .Method("SetEnable", &T::SetEnable)
        .Method("SetLock", &T::SetLock)
        .Method("UpdateTouchState", &T::UpdateTouchState)
        .Method("GetTouchCount", &T::GetTouchCount)
        .Method("GetTouchPos", &T::GetTouchPos)
        .Method("GetTouchXY",
                [](const T& t, lua::Out<float>& x, lua::Out<float>& y) { t.GetTouchXY(x.value, y.value); })
        .Static("TouchImgOffset", [](const std::shared_ptr<Texture>& txt,
                                     const Vec2& offset) { return T::TouchImgOffset(txt.get(), offset); })
        .Method("GetUIReacastResultByPos",
                [](const T& t, const Vec2& pos, lua::Out<std::vector<Node*>>& results) {
                    // The returned bool reaches Lua first and the Out list second, giving the
                    // script hit, nodes. The list is filled even when it is empty, so it replaces
                    // whatever was there.
                    return t.GetUIReacastResultByPos(pos, results.value);
                })
        .Method("SimulationTouch", &T::SimulationTouch)
        .Method("OnEventExecute", [](T& t, Node* obj) { return t.OnEventExecute(obj); })
        .Method("TouchedEvent", &T::TouchedEvent);
}

}  // namespace cove::detail

// The UI root as scripts reach it through Game.Instance.UIRoot.
//   Game.Instance.UIRoot.TopLayer, .NormalLayer, .Root, :GetCapture()
//   root:GetCapture():GetBlurImage(function(texture) ... end)   -- the blurred next frame
//   root.UIEventSystem.Click(node)   -- the engine's one event system (the EventSystem table)
//   for _, canvas in ipairs(root.UICanvas) do ... end   -- UIScaler alike
#include <optional>

#include "engine/lua_engine.h"
#include "bridge/lua_bind.h"
#include "widgets/ui_root.h"

namespace cove {
namespace {

// The root's event system as scripts know it: the global EventSystem
// table, whose operations act on the running engine's one event system.
struct EventSystemTable {};

}  // namespace

namespace lua {
template <>
struct Stack<EventSystemTable> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const EventSystemTable&) { lua_getglobal(L, "EventSystem"); }
    static bool Is(lua_State*, int) { return false; }
    static EventSystemTable Get(lua_State*, int) { return {}; }
    static const char* Name() { return "EventSystem"; }
};
}  // namespace lua
}  // namespace cove

namespace cove::detail {

void BindUIRoot(lua_State* L) {
    lua::BindComponentType<UICapture>("UICapture");
    lua::Class<UICapture>(L, "UICapture")
        .Base<Component>()
        .Property(
            "m_DownSampleNum", [](const UICapture& c) { return c.m_DownSampleNum; },
            [](UICapture& c, int v) { c.m_DownSampleNum = v; })
        .Property(
            "m_BlurSpreadSize", [](const UICapture& c) { return c.m_BlurSpreadSize; },
            [](UICapture& c, float v) { c.m_BlurSpreadSize = v; })
        .Property(
            "m_BlurIterations", [](const UICapture& c) { return c.m_BlurIterations; },
            [](UICapture& c, int v) { c.m_BlurIterations = v; })
        .Method("Init", &UICapture::Init)
        // fn(texture) after the next drawn frame; false when nothing draws frames.
        .Method("GetBlurImage", [](UICapture& c, std::function<void(std::shared_ptr<Texture>)> onGet) {
            return c.GetBlurImage(std::move(onGet));
        });
    lua::BindComponentType<UIRoot>("UIRoot");
    lua::Class<UIRoot>(L, "UIRoot")
        .Base<Component>()
        .Method("InitRoot", [](UIRoot& r) { r.InitRoot(); })
        .Method("GetCapture", [](const UIRoot& r) { return r.GetCapture(); })
        .Property("Root", [](const UIRoot& r) { return r.Root(); })
        .Property("BackgroundLayer", [](const UIRoot& r) { return r.BackgroundLayer(); })
        .Property("NormalLayer", [](const UIRoot& r) { return r.NormalLayer(); })
        .Property("TopLayer", [](const UIRoot& r) { return r.TopLayer(); })
        .Property("LockLayer", [](const UIRoot& r) { return r.LockLayer(); })
        .Property("UICamera", [](const UIRoot& r) { return r.UICamera(); })
        .Property("UIEventSystem", [](UIRoot& r) -> std::optional<EventSystemTable> {
            if (!r.UIEventSystem()) return std::nullopt;
            return EventSystemTable{};
        })
        .Property("UICanvas", [](const UIRoot& r) { return r.UICanvas(); })
        .Property("UIScaler", [](const UIRoot& r) { return r.UIScaler(); });
}

}  // namespace cove::detail

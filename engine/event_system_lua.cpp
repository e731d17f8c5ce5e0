// The UI event system and the built-in resources for scripts. Pointer
// events go through the engine's one event system, the one replays and
// hosts use, so a script can press, drag and click as a player would:
//   EventSystem.Click(node)               -- a tap at the node's centre; false when it has no rectangle
//   EventSystem.Click(540, 960)           -- a tap at a screen point (pixels from the bottom left)
//   EventSystem.PointerDown(540, 960, 1)  -- pointer 1 (default 0); PointerMove, PointerUp alike
//   local hits = EventSystem.RaycastAll(540, 960)   -- nodes under the point, topmost first
//   local x, y, w, h = EventSystem.GetScreenRect(node)
//   EventSystem.Execute(node, "down")     -- "up", "submit", "click" to the node alone; true when it took it
//   local panel = Resources.Instantiate("Prefabs/UI_Panel", parent)
#include <optional>
#include <tuple>

#include "engine/detail/engine_bindings.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/resources.h"

namespace cove::detail {

namespace {

struct EventSystemApi {};

EventSystem& Events() {
    return RunningEngine("EventSystem").Events();
}

// A node's centre, or a Lua error: a press on a node without a rectangle
// would land nowhere in particular.
Vec2 CentreOf(const Node& node, const char* op) {
    auto at = Events().ScreenCentre(node);
    if (!at)
        throw lua::ScriptError(std::string("EventSystem.") + op + ": '" + node.name() +
                               "' has no rectangle on a canvas");
    return *at;
}

using PointerOp = void (EventSystem::*)(int, Vec2);

template <PointerOp op>
void BindPointerOp(lua::Class<EventSystemApi>& c, const char* name) {
    c.Overloads(name, lua::Overload([name](const Node& n, std::optional<int> id) {
                    (Events().*op)(id.value_or(0), CentreOf(n, name));
                }),
                lua::Overload([](float x, float y, std::optional<int> id) {
                    (Events().*op)(id.value_or(0), Vec2{x, y});
                }));
}

Resources& Builtin(const char* op) {
    Resources* r = RunningEngine(op).BuiltinResources();
    if (!r) throw lua::ScriptError(std::string(op) + ": no built-in resources are set");
    return *r;
}

void BindResources(lua_State* L) {
    struct ResourcesApi {};
    lua::Class<ResourcesApi>(L, "Resources")
        .Static("LoadText",
                [](const std::string& path) { return Builtin("Resources.LoadText").LoadText(path); })
        .Static("LoadTexture",
                [](const std::string& path) { return Builtin("Resources.LoadTexture").LoadTexture(path); })
        .Static("LoadSprite",
                [](const std::string& path) { return Builtin("Resources.LoadSprite").LoadSprite(path); })
        // A copy of a template under `parent` (a root without); nil when it cannot be loaded.
        .Static("Instantiate",
                [](const std::string& path, Node* parent, std::optional<bool> worldPositionStays) {
                    Engine& engine = RunningEngine("Resources.Instantiate");
                    return Builtin("Resources.Instantiate")
                        .InstantiateTemplate(engine, path, parent, worldPositionStays.value_or(false));
                })
        .Static("Exists", [](const std::string& path) {
            return Builtin("Resources.Exists")
                .Resolve(path, {".txt", ".bytes", ".json", ".csv", ".xml", ".lua", ".prefab", ".png", ".jpg",
                                ".jpeg"})
                .has_value();
        });
}

}  // namespace

void BindEventSystem(lua_State* L) {
    lua::Class<EventSystemApi> c(L, "EventSystem");
    BindPointerOp<&EventSystem::PointerDown>(c, "PointerDown");
    BindPointerOp<&EventSystem::PointerUp>(c, "PointerUp");
    BindPointerOp<&EventSystem::PointerMove>(c, "PointerMove");
    c.Overloads("Click", lua::Overload([](const Node& n, std::optional<int> id) {
                    return Events().ClickNode(id.value_or(0), n).has_value();
                }),
                lua::Overload([](float x, float y, std::optional<int> id) {
                    Events().Click(id.value_or(0), Vec2{x, y});
                    return true;
                }))
        .Static("RaycastAll",
                [](float x, float y) {
                    return Events().RaycastAll({x, y});
                })
        .Static("IsPointerOverUI",
                [](std::optional<int> id) { return Events().IsPointerOverUI(id.value_or(0)); })
        .Static("IsPressed", [](std::optional<int> id) { return Events().IsPressed(id.value_or(0)); })
        .Static("GetScreenRect",
                [](const Node& n) {
                    Rect r = Events().ScreenRect(n);
                    return std::tuple<float, float, float, float>{r.x, r.y, r.width, r.height};
                })
        .Static("Execute",
                [](Node& n, const std::string& kind) {
                    static const std::pair<const char*, ExecuteEvent> kinds[] = {
                        {"down", ExecuteEvent::PointerDown},
                        {"up", ExecuteEvent::PointerUp},
                        {"submit", ExecuteEvent::Submit},
                        {"click", ExecuteEvent::PointerClick}};
                    for (auto& [name, k] : kinds)
                        if (kind == name) return Events().Execute(n, k, EventSystem::FreshPointerData());
                    throw lua::ScriptError("EventSystem.Execute: unknown event '" + kind +
                                           "' (down, up, submit or click)");
                })
        .StaticProperty(
            "dragThreshold", [] { return Events().dragThreshold; },
            [](float px) { Events().dragThreshold = px; });
    BindResources(L);
}

}  // namespace cove::detail

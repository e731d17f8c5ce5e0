// Nodes and components as scripts see them, and the registry that hands each
// component to scripts as its own bound class.
#include <mutex>

#include "engine/engine.h"
#include "engine/lua_engine.h"
#include "engine/node.h"
#include "engine/reflection.h"

namespace cove {

namespace lua {

namespace {
std::map<std::string, ComponentPusher>& Pushers() {
    static std::map<std::string, ComponentPusher> pushers;
    return pushers;
}
std::mutex& PushersMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

void RegisterComponentPusher(const std::string& typeName, ComponentPusher pusher) {
    std::lock_guard lock(PushersMutex());
    Pushers()[typeName] = pusher;
}

void PushComponent(lua_State* L, Component* component) {
    if (!component) {
        lua_pushnil(L);
        return;
    }
    ComponentPusher pusher = nullptr;
    {
        std::lock_guard lock(PushersMutex());
        for (const ComponentType* t = &component->Type(); t && !pusher; t = t->base) {
            auto it = Pushers().find(t->name);
            if (it != Pushers().end()) pusher = it->second;
        }
    }
    if (pusher)
        pusher(L, component);
    else
        PushObject(L, component);
}

}  // namespace lua

namespace {

// A component handed to scripts as its own class.
struct AnyComponent {
    Component* c;
};

}  // namespace

namespace lua {
template <>
struct Stack<AnyComponent> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const AnyComponent& v) { PushComponent(L, v.c); }
    static bool Is(lua_State*, int) { return false; }
    static AnyComponent Get(lua_State*, int) { return {nullptr}; }
    static const char* Name() { return "Component"; }
};
}  // namespace lua

namespace detail {
void BindAnimationCurve(lua_State* L);
}  // namespace detail

void RegisterEngineBindings(lua_State* L) {
    detail::BindAnimationCurve(L);
    lua::Class<Node>(L, "Node")
        .Factory([](const std::string& name, Node* parent) -> Node* {
            Engine* engine = Engine::Current();
            if (!engine) throw lua::ScriptError("Node.New: no engine is running");
            return engine->CreateNode(name, parent);
        })
        .Property("name", [](const Node& n) { return n.name(); }, [](Node& n, std::string v) { n.SetName(std::move(v)); })
        .Property("activeSelf", &Node::activeSelf)
        .Property("activeInHierarchy", &Node::activeInHierarchy)
        .Property("parent", [](const Node& n) { return n.parent(); })
        .Property("childCount", [](const Node& n) { return static_cast<int64_t>(n.ChildCount()); })
        .Method("SetActive", &Node::SetActive)
        .Method("Find", [](const Node& n, const std::string& path) { return n.Find(path); })
        .Method("GetChild", [](const Node& n, int index) { return index >= 0 ? n.Child(static_cast<size_t>(index)) : nullptr; })
        .Method("GetComponent", [](const Node& n, const std::string& type) { return AnyComponent{n.GetComponentByTypeName(type)}; })
        .Method("AddComponent",
                [](Node& n, const std::string& type) {
                    const ComponentType* t = ComponentRegistry::Find(type);
                    if (!t || !t->create) throw lua::ScriptError("no component type '" + type + "'");
                    return AnyComponent{n.AddComponent(t->create())};
                })
        .Method("Destroy",
                [](Node& n) {
                    if (Engine* e = n.engine()) e->Destroy(&n);
                })
        .Method("DestroyImmediate", [](Node& n) {
            if (Engine* e = n.engine()) e->DestroyImmediate(&n);
        });

    lua::Class<Component>(L, "Component")
        .Property("node", [](const Component& c) { return c.node(); })
        .Property("name", [](const Component& c) { return c.name(); })
        .Property("enabled", &Component::enabled, &Component::SetEnabled)
        .Method("Destroy", [](Component& c) {
            if (Node* n = c.node(); n && n->engine()) n->engine()->Destroy(&c);
        });
}

}  // namespace cove

// Nodes and components as scripts see them, the registry that hands each
// component to scripts as its own bound class, and this folder's
// registration function.
//
// A node is its own transform. Positions, angles and scales come both as
// values (node.localPosition = Vector3.New(1, 2, 3)) and as plain numbers,
// which cost less across the bridge:
//   local x, y, z = node:GetLocalPosition()
//   node:SetLocalPosition(x, y + 10, z)
//   node:SetParent(other, false)        -- keep the local values
//   local copy = Node.Instantiate(template, parent)
#include <mutex>
#include <tuple>

#include "engine/detail/engine_bindings.h"
#include "engine/engine.h"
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

namespace detail {

Engine& RunningEngine(const char* what) {
    Engine* engine = Engine::Current();
    if (!engine) throw lua::ScriptError(std::string(what) + ": no engine is running");
    return *engine;
}

namespace {

using lua::AnyComponent;
using Triple = std::tuple<float, float, float>;

Triple Numbers(Vec3 v) {
    return {v.x, v.y, v.z};
}

const ComponentType& TypeNamed(const std::string& name) {
    const ComponentType* t = ComponentRegistry::Find(name);
    if (!t) throw lua::ScriptError("no component type '" + name + "'");
    return *t;
}

// Depth-first over the node and its descendants (inactive ones only with
// includeInactive), collecting live components of the type.
void Collect(const Node& node, const ComponentType& type, bool includeInactive, bool firstOnly,
             std::vector<AnyComponent>& out) {
    if (node.PendingDestroyFlag() || (!includeInactive && !node.activeSelf())) return;
    for (Component* c : node.AllComponents()) {
        if (!c->Type().IsA(type) || c->PendingDestroy()) continue;
        out.push_back({c});
        if (firstOnly) return;
    }
    for (auto& child : node.Children()) {
        if (firstOnly && !out.empty()) return;
        Collect(*child, type, includeInactive, firstOnly, out);
    }
}

// One transform value as a property (`name`), a getter of three numbers
// (`Get<Op>`) and a setter of three numbers or a vector (`Set<Op>`).
template <typename Get, typename Set>
void BindTriple(lua::Class<Node>& c, const char* name, const std::string& op, Get get, Set set) {
    c.Property(
         name, [get](const Node& n) { return get(n); }, [set](Node& n, const Vec3& v) { set(n, v); })
        .Method(("Get" + op).c_str(), [get](const Node& n) { return Numbers(get(n)); })
        .Overloads(("Set" + op).c_str(), lua::Overload([set](Node& n, const Vec3& v) { set(n, v); }),
                   lua::Overload([set](Node& n, float x, float y, float z) {
                       set(n, Vec3{x, y, z});
                   }));
}

void BindTransform(lua::Class<Node>& c) {
    BindTriple(
        c, "localPosition", "LocalPosition", [](const Node& n) { return n.localPosition(); },
        [](Node& n, Vec3 v) { n.SetLocalPosition(v); });
    BindTriple(
        c, "position", "Position", [](const Node& n) { return n.position(); },
        [](Node& n, Vec3 v) { n.SetPosition(v); });
    BindTriple(
        c, "localEulerAngles", "LocalEulerAngles", [](const Node& n) { return n.localEulerAngles(); },
        [](Node& n, Vec3 v) { n.SetLocalEulerAngles(v); });
    BindTriple(
        c, "eulerAngles", "EulerAngles", [](const Node& n) { return n.eulerAngles(); },
        [](Node& n, Vec3 v) { n.SetEulerAngles(v); });
    BindTriple(
        c, "localScale", "LocalScale", [](const Node& n) { return n.localScale(); },
        [](Node& n, Vec3 v) { n.SetLocalScale(v); });
    c.Property("localRotation", &Node::localRotation, [](Node& n, const Quat& q) { n.SetLocalRotation(q); })
        .Property("rotation", &Node::rotation, [](Node& n, const Quat& q) { n.SetRotation(q); })
        .Property("lossyScale", &Node::lossyScale)
        .Overloads("TransformPoint",
                   lua::Overload([](const Node& n, const Vec3& p) { return n.TransformPoint(p); }),
                   lua::Overload([](const Node& n, float x, float y, float z) {
                       return Numbers(n.TransformPoint({x, y, z}));
                   }))
        .Overloads("InverseTransformPoint",
                   lua::Overload([](const Node& n, const Vec3& p) { return n.InverseTransformPoint(p); }),
                   lua::Overload([](const Node& n, float x, float y, float z) {
                       return Numbers(n.InverseTransformPoint({x, y, z}));
                   }));
}

void BindHierarchy(lua::Class<Node>& c) {
    c.Property("parent", [](const Node& n) { return n.parent(); })
        .Property("childCount", [](const Node& n) { return static_cast<int64_t>(n.ChildCount()); })
        .Property("path", &Node::Path)
        // Refused (false): a node under itself, or across engines.
        .Method("SetParent",
                [](Node& n, Node* parent, std::optional<bool> worldPositionStays) {
                    return n.SetParent(parent, worldPositionStays.value_or(true));
                })
        .Method("GetSiblingIndex", &Node::SiblingIndex)
        .Method("SetSiblingIndex", &Node::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Node::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Node::SetAsLastSibling)
        .Method("IsChildOf", [](const Node& n, const Node& ancestor) { return n.IsChildOf(&ancestor); })
        .Method("Find", [](const Node& n, const std::string& path) { return n.Find(path); })
        .Method("FindChild", [](const Node& n, const std::string& name) { return n.FindChild(name); })
        .Method("GetChild",
                [](const Node& n, int index) {
                    return index >= 0 ? n.Child(static_cast<size_t>(index)) : nullptr;
                })
        .Static("FindInScene",
                [](const std::string& nameOrPath, std::optional<bool> includeInactive) {
                    return RunningEngine("Node.FindInScene")
                        .FindNode(nameOrPath, includeInactive.value_or(false));
                })
        // A copy of a live node or a template, with its components.
        .Static("Instantiate", [](const Node& source, Node* parent, std::optional<bool> worldPositionStays) {
            return RunningEngine("Node.Instantiate")
                .Instantiate(source, parent, worldPositionStays.value_or(false));
        });
}

void BindComponentsOfNode(lua::Class<Node>& c) {
    c.Method(
         "GetComponent",
         [](const Node& n, const std::string& type) { return AnyComponent{n.GetComponentByTypeName(type)}; })
        .Method("GetComponents",
                [](const Node& n, const std::string& type) {
                    const ComponentType& t = TypeNamed(type);
                    std::vector<AnyComponent> out;
                    for (Component* comp : n.AllComponents())
                        if (comp->Type().IsA(t)) out.push_back({comp});
                    return out;
                })
        .Method("GetComponentInChildren",
                [](const Node& n, const std::string& type, std::optional<bool> includeInactive) {
                    std::vector<AnyComponent> out;
                    Collect(n, TypeNamed(type), includeInactive.value_or(false), true, out);
                    return out.empty() ? AnyComponent{} : out.front();
                })
        .Method("GetComponentsInChildren",
                [](const Node& n, const std::string& type, std::optional<bool> includeInactive) {
                    std::vector<AnyComponent> out;
                    Collect(n, TypeNamed(type), includeInactive.value_or(false), false, out);
                    return out;
                })
        .Method("GetComponentInParent",
                [](const Node& n, const std::string& type) {
                    const ComponentType& t = TypeNamed(type);
                    for (const Node* at = &n; at; at = at->parent())
                        for (Component* comp : at->AllComponents())
                            if (comp->Type().IsA(t)) return AnyComponent{comp};
                    return AnyComponent{};
                })
        .Method("AddComponent", [](Node& n, const std::string& type) {
            const ComponentType& t = TypeNamed(type);
            if (!t.create) throw lua::ScriptError("component type '" + type + "' cannot be added");
            return AnyComponent{n.AddComponent(t.create())};
        });
}

void BindNodeLife(lua::Class<Node>& c) {
    c.Factory([](const std::string& name, Node* parent) -> Node* {
         return RunningEngine("Node.New").CreateNode(name, parent);
     })
        .Property(
            "name", [](const Node& n) { return n.name(); },
            [](Node& n, std::string v) { n.SetName(std::move(v)); })
        .Property("activeSelf", &Node::activeSelf)
        .Property("activeInHierarchy", &Node::activeInHierarchy)
        .Property("layer", &Node::layer, [](Node& n, int layer) { n.SetLayer(layer); })
        .Method("SetActive", &Node::SetActive)
        .Method("KeepAcrossScenes",
                [](Node& n) {
                    if (Engine* e = n.engine()) e->KeepAcrossScenes(&n);
                })
        .Method("Destroy",
                [](Node& n) {
                    if (Engine* e = n.engine()) e->Destroy(&n);
                })
        .Method("DestroyImmediate", [](Node& n) {
            if (Engine* e = n.engine()) e->DestroyImmediate(&n);
        });
}

void BindComponentBase(lua_State* L) {
    lua::Class<Component>(L, "Component")
        .Property("node", [](const Component& c) { return c.node(); })
        .Property("name", [](const Component& c) { return c.name(); })
        .Property("enabled", &Component::enabled, &Component::SetEnabled)
        .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
        .Method("GetComponent",
                [](const Component& c, const std::string& type) {
                    return AnyComponent{c.node() ? c.node()->GetComponentByTypeName(type) : nullptr};
                })
        .Method("Destroy", [](Component& c) {
            if (Node* n = c.node(); n && n->engine()) n->engine()->Destroy(&c);
        });
}

}  // namespace

void BindNodes(lua_State* L) {
    lua::Class<Node> c(L, "Node");
    BindNodeLife(c);
    BindHierarchy(c);
    BindTransform(c);
    BindComponentsOfNode(c);
    BindComponentBase(L);
}

}  // namespace detail

void RegisterEngineBindings(lua_State* L) {
    detail::BindAnimationCurve(L);
    detail::BindMathValues(L);
    detail::BindNodes(L);
    detail::BindMaterials(L);
    detail::BindUiKit(L);
    detail::BindMeshes(L);
    detail::BindScene2D(L);
    detail::BindAnimation(L);
    detail::BindTweens(L);
    detail::BindTimeAndScreen(L);
    detail::BindEventSystem(L);
    detail::BindPhysics(L);
    detail::BindTouchInput(L);
    detail::BindControls(L);
    detail::BindScrolling(L);
    detail::BindCameraAndEffects(L);
}

}  // namespace cove

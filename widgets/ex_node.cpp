/*
 * Gives scripts their operations on a scene node, each a static function that keeps its state in
 * the node's components. The user data accessors share one route: GetUserData fetches the
 * UserDataComponent or attaches it, and the accessor then reads or writes one field. Reading
 * therefore changes a node that had no such component yet. The collider setters attach in the same
 * way, while the ControlExpand lookup only looks. Path lookups end in ComponentByTypeName, which
 * resolves a type name through the component registry.
 */
#include "widgets/ex_node.h"

#include <cmath>
#include <limits>

#include "base/console.h"
#include "base/format.h"
#include "engine/node.h"
#include "engine/reflection.h"
#include "engine/scene_2d.h"
#include "script/control_expand.h"
#include "script/user_data_component.h"

namespace cove {

namespace {

// NaN has to go first: it compares false with both limits and would reach the cast, which is
// undefined for it. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and 3e9 is
// held at 2147483647.
int RoundToInt32(double v) {
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(v);  // the default rounding mode: halves to even
    if (r <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (r >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

// Uses `go` unchecked, so callers test for nullptr first.
template <typename T>
T* GetOrAdd(Node* go) {
    if (T* existing = go->GetComponent<T>()) return existing;
    return go->AddComponent<T>();
}

// Recurses once per tree level and does not check the layer number; SetLayer has done that before
// calling.
void SetLayerDeep(Node* node, int layer) {
    node->SetLayer(layer);
    for (auto& child : node->Children()) SetLayerDeep(child.get(), layer);
}

}  // namespace

Component* ComponentByTypeName(const Node* node, std::string_view typeName) {
    const ComponentType* type = ComponentRegistry::Find(typeName);
    if (!node || !type) return nullptr;
    // A registered type without an isInstance test matches nothing, so the search then ends with
    // nullptr.
    for (Component* c : node->AllComponents())
        if (type->isInstance && type->isInstance(*c)) return c;
    return nullptr;
}

UserDataComponent* Ex_Node::GetUserData(Node* go) {
    return go ? GetOrAdd<UserDataComponent>(go) : nullptr;
}

int Ex_Node::GetUserDataInt(Node* go) {
    UserDataComponent* u = GetUserData(go);
    return u ? u->ParamInt : 0;
}
void Ex_Node::SetUserDataInt(Node* go, int data) {
    if (UserDataComponent* u = GetUserData(go)) u->ParamInt = data;
}
double Ex_Node::GetUserDataDouble(Node* go) {
    UserDataComponent* u = GetUserData(go);
    return u ? u->ParamDouble : 0;
}
void Ex_Node::SetUserDataDouble(Node* go, double data) {
    if (UserDataComponent* u = GetUserData(go)) u->ParamDouble = data;
}
std::string Ex_Node::GetUserDataString(Node* go) {
    UserDataComponent* u = GetUserData(go);
    return u ? u->ParamString : std::string();
}
void Ex_Node::SetUserDataString(Node* go, std::string data) {
    if (UserDataComponent* u = GetUserData(go)) u->ParamString = std::move(data);
}
lua::Value Ex_Node::GetUserDataObj(Node* go) {
    UserDataComponent* u = GetUserData(go);
    return u ? u->ParamObject : lua::Value();
}
void Ex_Node::SetUserDataObject(Node* go, lua::Value data) {
    if (UserDataComponent* u = GetUserData(go)) u->ParamObject = std::move(data);
}
void Ex_Node::SetUserDataFun(Node* go, std::function<void(const std::string&)> tFun) {
    if (UserDataComponent* u = GetUserData(go)) u->ParamFun = std::move(tFun);
}
// Despite its name this hands nothing back: it runs the callback that SetUserDataFun stored.
void Ex_Node::GetUserDataFun(Node* go, const std::string& param) {
    if (UserDataComponent* u = GetUserData(go)) u->ExcuteFun(param);
}

// The bits are independent, and fields whose bit is clear keep their values. Flag 9 (kInt and
// kDouble) with 2.5 stores ParamInt 2 and ParamDouble 2.5. A named field is overwritten even when
// the value lacks that form, so kFun with a non-function clears the callback.
void Ex_Node::SetUserData(Node* go, int flag, const UserDataValue& obj) {
    UserDataComponent* u = GetUserData(go);
    if (!u) return;
    if (flag & kInt) u->ParamInt = obj.number ? RoundToInt32(*obj.number) : 0;
    if (flag & kString) u->ParamString = obj.text;
    if (flag & kObject) u->ParamObject = obj.object;
    if (flag & kDouble) u->ParamDouble = obj.number.value_or(0);
    if (flag & kFun) u->ParamFun = obj.fun;
}

int Ex_Node::GetControlExpandParam(Node* go, ControlExpandParams& out) {
    // Cleared before the lookup, so a reused struct holds no old parameters when -1 comes back.
    out = ControlExpandParams{};
    ControlExpand* c = go ? go->GetComponent<ControlExpand>() : nullptr;
    if (!c) return -1;
    out.paramInt = c->ParamInt;
    out.paramString1 = c->ParamString;
    out.paramString2 = c->ParamString2;
    out.param3Obj = c->ParamObject.Get();
    return 0;
}

// Does not look for an existing box, unlike SetColliderBox2D, so repeated calls ask for a further
// collider each time.
BoxCollider2D* Ex_Node::AddColliderBox2D(Node* go, float x, float y) {
    if (!go) return nullptr;
    auto* box = go->AddComponent<BoxCollider2D>();
    box->size = {x, y};
    return box;
}

BoxCollider2D* Ex_Node::SetColliderBox2D(Node* go, int isOpen, float ox, float oy, float x, float y) {
    if (!go) return nullptr;
    auto* box = GetOrAdd<BoxCollider2D>(go);
    // Only 2 touches the geometry; 1 switches the box on with the offset and size it already has.
    if (isOpen == 2) {
        box->offset = {ox, oy};
        box->size = {x, y};
    }
    box->SetEnabled(isOpen != 0);
    return box;
}

PolygonCollider2D* Ex_Node::SetColliderPolyEnable(Node* go, int isOpen,
                                                  const std::optional<std::vector<Vec2>>& tVtList) {
    if (!go) return nullptr;
    auto* poly = GetOrAdd<PolygonCollider2D>(go);
    // Mode 3 ignores tVtList, even when there is no sprite to take the outline from.
    if (isOpen == 3) {
        auto* renderer = go->GetComponent<SpriteRenderer>();
        if (renderer && renderer->sprite) {
            Vec2 size = renderer->sprite->UnitSize();
            Vec2 pivot = renderer->sprite->pivot();
            float w = size.x, h = size.y;
            // The pivot is a fraction of the size. A sprite of 2 x 1 units with pivot (0.5, 0.5)
            // gives x0 = -1 and y0 = -0.5, so the corners run from (-1, -0.5) to (1, 0.5).
            float x0 = -pivot.x * w, y0 = -pivot.y * h;
            poly->points = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
        }
    } else if (tVtList) {
        poly->points = *tVtList;
    }
    // Applies in each mode: isOpen 0 with a list stores the new outline and leaves the collider
    // off.
    poly->SetEnabled(isOpen != 0);
    return poly;
}

bool Ex_Node::SetLayer(Node* go, int layerId, int allChild) {
    if (!go) return false;
    // Tested before any node is touched, so a refused call leaves the whole subtree as it was.
    if (layerId < 0 || layerId > 31) {
        Console::Error(Format("###### Ex_Node.SetLayer: layer {0} is outside 0-31 ('{1}' keeps layer {2})",
                              layerId, go->name(), go->layer()));
        return false;
    }
    if (allChild != 0)
        SetLayerDeep(go, layerId);
    else
        go->SetLayer(layerId);
    return true;
}

Node* Ex_Node::Find(Node* go, std::string_view path) {
    return go ? go->Find(path) : nullptr;
}

Component* Ex_Node::FindChildComponent(Node* go, std::string_view path, std::string_view typeName) {
    // A missing node or path travels on as nullptr, which ComponentByTypeName accepts.
    return ComponentByTypeName(Find(go, path), typeName);
}

}  // namespace cove

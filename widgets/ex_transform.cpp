#include "widgets/ex_transform.h"

#include "engine/engine.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/scene_2d.h"
#include "engine/ui.h"
#include "shell/shell.h"
#include "widgets/detail/cover_size.h"
#include "widgets/ex_node.h"

namespace cove {

namespace {

// Reads a vector property, lets `change` edit it, writes it back.
template <typename Get, typename Set, typename Change>
void Edit(Node* n, Get get, Set set, Change change) {
    if (!n) return;
    Vec3 v = (n->*get)();
    change(v);
    (n->*set)(v);
}

void ZByY(Node* n, bool self, bool local) {
    if (self) {
        if (local) {
            Vec3 p = n->localPosition();
            n->SetLocalPosition({p.x, p.y, p.y});
        } else {
            Vec3 p = n->position();
            n->SetPosition({p.x, p.y, p.y});
        }
    }
    for (auto& child : n->Children()) ZByY(child.get(), true, local);
}

Node* FindDepthFirst(Node* n, std::string_view name) {
    for (auto& child : n->Children()) {
        if (child->name() == name) return child.get();
        if (Node* found = FindDepthFirst(child.get(), name)) return found;
    }
    return nullptr;
}

void Foreach(Node* n, const std::function<void(Node*)>& f) {
    Ref<Node> self(n);
    f(n);
    if (!self.Get()) return;
    std::vector<Ref<Node>> children;
    for (auto& child : n->Children()) children.emplace_back(child.get());
    for (auto& child : children)
        if (Node* c = child.Get(); c && !c->PendingDestroy()) Foreach(c, f);
}

}  // namespace

Vec3 Ex_Transform::GetPosition(const Node* t) {
    return t ? t->position() : Vec3{};
}
void Ex_Transform::SetPosition(Node* t, float x, float y, float z) {
    if (t) t->SetPosition({x, y, z});
}
void Ex_Transform::SetPositionX(Node* t, float x) {
    Edit(t, &Node::position, &Node::SetPosition, [&](Vec3& v) { v.x = x; });
}
void Ex_Transform::SetPositionY(Node* t, float y) {
    Edit(t, &Node::position, &Node::SetPosition, [&](Vec3& v) { v.y = y; });
}
void Ex_Transform::SetPositionZ(Node* t, float z) {
    Edit(t, &Node::position, &Node::SetPosition, [&](Vec3& v) { v.z = z; });
}
void Ex_Transform::SetPositionXY(Node* t, float x, float y) {
    Edit(t, &Node::position, &Node::SetPosition, [&](Vec3& v) { v.x = x, v.y = y; });
}

Vec3 Ex_Transform::GetLocalPosition(const Node* t) {
    return t ? t->localPosition() : Vec3{};
}
void Ex_Transform::SetLocalPosition(Node* t, float x, float y, float z) {
    if (t) t->SetLocalPosition({x, y, z});
}
void Ex_Transform::SetLocalPositionX(Node* t, float x) {
    Edit(t, &Node::localPosition, &Node::SetLocalPosition, [&](Vec3& v) { v.x = x; });
}
void Ex_Transform::SetLocalPositionY(Node* t, float y) {
    Edit(t, &Node::localPosition, &Node::SetLocalPosition, [&](Vec3& v) { v.y = y; });
}
void Ex_Transform::SetLocalPositionZ(Node* t, float z) {
    Edit(t, &Node::localPosition, &Node::SetLocalPosition, [&](Vec3& v) { v.z = z; });
}
void Ex_Transform::SetLocalPositionXY(Node* t, float x, float y) {
    Edit(t, &Node::localPosition, &Node::SetLocalPosition, [&](Vec3& v) { v.x = x, v.y = y; });
}

Vec3 Ex_Transform::GetLocalScale(const Node* t) {
    return t ? t->localScale() : Vec3{};
}
void Ex_Transform::SetLocalScale(Node* t, float x, float y, float z) {
    if (t) t->SetLocalScale({x, y, z});
}
void Ex_Transform::SetLocalScaleX(Node* t, float x) {
    Edit(t, &Node::localScale, &Node::SetLocalScale, [&](Vec3& v) { v.x = x; });
}
void Ex_Transform::SetLocalScaleY(Node* t, float y) {
    Edit(t, &Node::localScale, &Node::SetLocalScale, [&](Vec3& v) { v.y = y; });
}
void Ex_Transform::SetLocalScaleZ(Node* t, float z) {
    Edit(t, &Node::localScale, &Node::SetLocalScale, [&](Vec3& v) { v.z = z; });
}

Vec3 Ex_Transform::GetLocalAngles(const Node* t) {
    return t ? t->localEulerAngles() : Vec3{};
}
void Ex_Transform::SetLocalAngles(Node* t, float x, float y, float z) {
    if (t) t->SetLocalEulerAngles({x, y, z});
}
void Ex_Transform::SetLocalAnglesX(Node* t, float x) {
    Edit(t, &Node::localEulerAngles, &Node::SetLocalEulerAngles, [&](Vec3& v) { v.x = x; });
}
void Ex_Transform::SetLocalAnglesY(Node* t, float y) {
    Edit(t, &Node::localEulerAngles, &Node::SetLocalEulerAngles, [&](Vec3& v) { v.y = y; });
}
void Ex_Transform::SetLocalAnglesZ(Node* t, float z) {
    Edit(t, &Node::localEulerAngles, &Node::SetLocalEulerAngles, [&](Vec3& v) { v.z = z; });
}

Vec3 Ex_Transform::GetAngles(const Node* t) {
    return t ? t->eulerAngles() : Vec3{};
}
void Ex_Transform::SetAngles(Node* t, float x, float y, float z) {
    if (t) t->SetEulerAngles({x, y, z});
}
void Ex_Transform::SetAnglesX(Node* t, float x) {
    Edit(t, &Node::eulerAngles, &Node::SetEulerAngles, [&](Vec3& v) { v.x = x; });
}
void Ex_Transform::SetAnglesY(Node* t, float y) {
    Edit(t, &Node::eulerAngles, &Node::SetEulerAngles, [&](Vec3& v) { v.y = y; });
}
void Ex_Transform::SetAnglesZ(Node* t, float z) {
    Edit(t, &Node::eulerAngles, &Node::SetEulerAngles, [&](Vec3& v) { v.z = z; });
}

void Ex_Transform::ResetTrans(Node* t) {
    if (!t) return;
    t->SetLocalPosition({});
    t->SetLocalRotation(Quat::Identity());
    t->SetLocalScale(Vec3::One());
}

// --- hierarchy ---

void Ex_Transform::SetChildZByY(Node* t, bool isHasSelf) {
    if (t) ZByY(t, isHasSelf, false);
}
void Ex_Transform::SetChildZByYLocal(Node* t, bool isHasSelf) {
    if (t) ZByY(t, isHasSelf, true);
}

void Ex_Transform::SetChildNameByNum(Node* t) {
    if (!t) return;
    int n = 0;
    for (auto& child : t->Children()) child->SetName(std::to_string(++n));
}

void Ex_Transform::SetCollider2DEnable(Node* t, bool isDis) {
    if (!t) return;
    for (Collider2D* c : t->GetComponentsInChildren<Collider2D>(false)) c->SetEnabled(!isDis);
}

Node* Ex_Transform::FindChildByName(Node* pa, std::string_view name) {
    return pa ? FindDepthFirst(pa, name) : nullptr;
}

Component* Ex_Transform::FindChildComponent(Node* t, std::string_view path, std::string_view typeName) {
    return Ex_Node::FindChildComponent(t, path, typeName);
}

void Ex_Transform::ForeachChildren(Node* t, const std::function<void(Node*)>& f) {
    if (t && f) Foreach(t, f);
}

void Ex_Transform::DestroyChildren(Node* pa, bool isImmediate) {
    if (!pa || !pa->engine()) return;
    Engine* engine = pa->engine();
    std::vector<Ref<Node>> children;
    for (auto& child : pa->Children()) children.emplace_back(child.get());
    for (auto& ref : children) {
        Node* child = ref.Get();
        if (!child) continue;
        if (isImmediate) {
            engine->DestroyImmediate(child);
        } else {
            child->SetParent(nullptr, true);
            engine->Destroy(child);
        }
    }
}

Node* Ex_Transform::GetParent(Node* t, int level) {
    if (!t) return nullptr;
    Node* p = t->parent();
    for (int step = 1; p && step < level && p->parent(); ++step) p = p->parent();
    return p;
}

Node* Ex_Transform::GetParentByType(Node* t, std::string_view typeName) {
    for (Node* p = t ? t->parent() : nullptr; p; p = p->parent())
        if (ComponentByTypeName(p, typeName)) return p;
    return nullptr;
}

Node* Ex_Transform::GetParentByName(Node* t, std::string_view name) {
    for (Node* p = t ? t->parent() : nullptr; p; p = p->parent())
        if (p->name() == name) return p;
    return nullptr;
}

std::vector<Node*> Ex_Transform::Ancestors(Node* t) {
    std::vector<Node*> out;
    for (Node* p = t ? t->parent() : nullptr; p; p = p->parent()) out.push_back(p);
    return out;
}

// --- UI rectangle ---

RectTransform* Ex_Transform::GetRT(Node* t) {
    return t ? t->GetComponent<RectTransform>() : nullptr;
}
Rect Ex_Transform::GetRTRect(Node* t) {
    RectTransform* rt = GetRT(t);
    return rt ? rt->rect() : Rect{};
}
Vec2 Ex_Transform::GetRTSize(Node* t) {
    Rect r = GetRTRect(t);
    return {r.width, r.height};
}
void Ex_Transform::SetRTSize(Node* t, float w, float h) {
    if (RectTransform* rt = GetRT(t)) {
        rt->SetSizeWithCurrentAnchors(0, w);
        rt->SetSizeWithCurrentAnchors(1, h);
    }
}
void Ex_Transform::SetRTSizeW(Node* t, float w) {
    if (RectTransform* rt = GetRT(t)) rt->SetSizeWithCurrentAnchors(0, w);
}
void Ex_Transform::SetRTSizeH(Node* t, float h) {
    if (RectTransform* rt = GetRT(t)) rt->SetSizeWithCurrentAnchors(1, h);
}
void Ex_Transform::SetRTPosition(Node* t, float x, float y) {
    if (RectTransform* rt = GetRT(t)) rt->anchoredPosition = {x, y};
}
void Ex_Transform::SetRTPositionX(Node* t, float x) {
    if (RectTransform* rt = GetRT(t)) rt->anchoredPosition.x = x;
}
void Ex_Transform::SetRTPositionY(Node* t, float y) {
    if (RectTransform* rt = GetRT(t)) rt->anchoredPosition.y = y;
}
void Ex_Transform::SetRTPivot(Node* t, float x, float y) {
    if (RectTransform* rt = GetRT(t)) rt->pivot = {x, y};
}

void Ex_Transform::SetRTScaleSuit(Node* t, int x, int y) {
    SetRTScaleSuit(GetRT(t), x, y);
}

void Ex_Transform::SetRTScaleSuit(RectTransform* trans, int x, int y) {
    Shell* shell = CurrentShell();
    const Vec2 res = shell ? shell->UIResolution() : Vec2{0, 0};
    if (!trans || x <= 0 || y <= 0 || res.x <= 0 || res.y <= 0) return;
    const auto [width, height] = detail::CoverSize(x, y, res.x, res.y);
    trans->SetSizeWithCurrentAnchors(0, static_cast<float>(width));
    trans->SetSizeWithCurrentAnchors(1, static_cast<float>(height));
}

}  // namespace cove

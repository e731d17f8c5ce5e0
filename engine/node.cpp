#include "engine/node.h"

#include <algorithm>

#include "base/console.h"
#include "engine/engine.h"
#include "engine/reflection.h"

namespace cove {

Resources* Node::BuiltinResources() const {
    return engine_ ? engine_->BuiltinResources() : nullptr;
}

Node::Node(std::string name) : Object("Node"), name_(std::move(name)) {
    RememberName(name_);
}

std::unique_ptr<Node> Node::CreateDetached(std::string name) {
    return std::unique_ptr<Node>(new Node(std::move(name)));
}

Node::~Node() {
    // Children and components go first, while this node is still whole.
    children_.clear();
    components_.clear();
}

void Node::SetName(std::string name) {
    name_ = std::move(name);
    RememberName(name_);
}

Node* Node::Root() {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

Node* Node::Child(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

int Node::SiblingIndex() const {
    const std::vector<std::unique_ptr<Node>>* siblings = nullptr;
    if (parent_)
        siblings = &parent_->children_;
    else if (engine_)
        siblings = &engine_->roots_;
    if (!siblings) return 0;
    for (size_t i = 0; i < siblings->size(); ++i)
        if ((*siblings)[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    std::vector<std::unique_ptr<Node>>* siblings = nullptr;
    if (parent_)
        siblings = &parent_->children_;
    else if (engine_)
        siblings = &engine_->roots_;
    if (!siblings) return;
    auto it = std::find_if(siblings->begin(), siblings->end(), [&](auto& n) { return n.get() == this; });
    if (it == siblings->end()) return;
    std::unique_ptr<Node> self = std::move(*it);
    siblings->erase(it);
    index = std::clamp(index, 0, static_cast<int>(siblings->size()));
    siblings->insert(siblings->begin() + index, std::move(self));
}

void Node::SetAsLastSibling() {
    SetSiblingIndex(1 << 30);
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = this; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

Node* Node::AddChild(std::unique_ptr<Node> child) {
    if (!child) return nullptr;
    if (!child->Detached() || child->parent_) {
        Console::Error("AddChild: '" + child->name_ + "' is not a detached root");
        return nullptr;
    }
    if (engine_) return engine_->Adopt(std::move(child), this, false);
    Node* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    return raw;
}

bool Node::SetParent(Node* parent, bool worldPositionStays) {
    if (parent == parent_) return true;
    if (!engine_ && !parent_) {
        Console::Error("SetParent: '" + name_ + "' is the root of a detached tree; use AddChild");
        return false;
    }
    if (parent && parent->IsChildOf(this)) {
        Console::Error("SetParent: '" + parent->name_ + "' is inside '" + name_ +
                       "'; a node cannot become its own ancestor");
        return false;
    }
    Engine* target = parent ? parent->engine_ : engine_;
    if (target != engine_ || (!parent && !engine_)) {
        Console::Error("SetParent: '" + name_ + "' cannot move between a scene and a detached tree");
        return false;
    }
    Vec3 worldPos = position();
    Quat worldRot = rotation();
    Vec3 worldScale = lossyScale();
    bool wasActive = activeInHierarchy();

    std::vector<std::unique_ptr<Node>>& from = parent_ ? parent_->children_ : engine_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [&](auto& n) { return n.get() == this; });
    std::unique_ptr<Node> self = std::move(*it);
    from.erase(it);
    if (parent)
        parent->children_.push_back(std::move(self));
    else
        engine_->roots_.push_back(std::move(self));
    parent_ = parent;

    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vec3 parentScale = parent ? parent->lossyScale() : Vec3::One();
        auto divide = [](float a, float b) { return b == 0 ? a : a / b; };
        localScale_ = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                       divide(worldScale.z, parentScale.z)};
    }
    if (engine_) engine_->OnActiveChanged(this, wasActive);
    return true;
}

Node* Node::FindChild(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

Node* Node::Find(std::string_view path) const {
    const Node* n = this;
    bool consumed = false;
    while (n && !path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty()) {
            n = n->FindChild(part);
            consumed = true;
        }
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return consumed ? const_cast<Node*>(n) : nullptr;
}

std::string Node::Path() const {
    std::string path = name_;
    for (const Node* n = parent_; n; n = n->parent_) path = n->name_ + "/" + path;
    return path;
}

bool Node::activeInHierarchy() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->activeSelf_) return false;
    return true;
}

void Node::SetActive(bool active) {
    if (active == activeSelf_) return;
    bool wasActive = activeInHierarchy();
    activeSelf_ = active;
    if (engine_) engine_->OnActiveChanged(this, wasActive);
}

bool Node::PendingDestroy() const {
    for (const Node* n = this; n; n = n->parent_)
        if (n->pendingDestroy_) return true;
    return false;
}

void Node::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
}
void Node::SetLocalRotation(Quat q) {
    localRotation_ = q.Normalized();
}
void Node::SetLocalScale(Vec3 s) {
    localScale_ = s;
}

Matrix4x4 Node::LocalToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->LocalToWorldMatrix() * local : local;
}

Vec3 Node::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

Quat Node::rotation() const {
    return parent_ ? (parent_->rotation() * localRotation_).Normalized() : localRotation_;
}

Vec3 Node::lossyScale() const {
    // The diagonal of (inverse world rotation) * (world matrix): exact for
    // hierarchies without skew.
    Matrix4x4 world = LocalToWorldMatrix();
    Quat inverse = rotation().Inverse();
    Vec3 cx = inverse * Vec3{world.m[0][0], world.m[1][0], world.m[2][0]};
    Vec3 cy = inverse * Vec3{world.m[0][1], world.m[1][1], world.m[2][1]};
    Vec3 cz = inverse * Vec3{world.m[0][2], world.m[1][2], world.m[2][2]};
    return {cx.x, cy.y, cz.z};
}

void Node::SetPosition(Vec3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

void Node::SetRotation(Quat q) {
    localRotation_ = parent_ ? (parent_->rotation().Inverse() * q).Normalized() : q.Normalized();
}

Component* Node::Attach(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    Component* raw = component.get();
    raw->node_ = this;
    raw->SetKindName(raw->Type().name);
    raw->RememberName(name_);
    components_.push_back(std::move(component));
    if (engine_) engine_->OnComponentAttached(raw);
    return raw;
}

std::vector<Component*> Node::AllComponents() const {
    std::vector<Component*> out;
    for (auto& c : components_)
        if (!c->destroyed_) out.push_back(c.get());
    return out;
}

Component* Node::GetComponentByTypeName(std::string_view typeName) const {
    const ComponentType* wanted = ComponentRegistry::Find(typeName);
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        if (wanted ? c->Type().IsA(*wanted) : c->Type().name == typeName) return c.get();
    }
    return nullptr;
}

}  // namespace cove

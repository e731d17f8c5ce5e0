#pragma once
// Template members of Node that need the complete Component type.
#include "engine/component.h"
#include "engine/node.h"

namespace cove {

template <typename T>
T* Node::GetComponent() const {
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> Node::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* typed = dynamic_cast<T*>(c.get())) out.push_back(typed);
    }
    return out;
}

template <typename T>
void Node::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* typed = dynamic_cast<T*>(c.get())) {
            out.push_back(typed);
            if (firstOnly) return;
        }
    }
    for (auto& child : children_) {
        child->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <typename T>
T* Node::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <typename T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <typename T>
T* Node::GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
        if (T* found = n->GetComponent<T>()) return found;
    return nullptr;
}

}  // namespace cove

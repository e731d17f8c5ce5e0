#pragma once
// A scene node: name, parent, ordered children, active flag, render layer,
// a transform and the components attached to it.
//
// A node either lives in an engine's scene (created through Engine or as the
// child of such a node) or is detached: the root of a template or of a tree
// being built by the loader. Components of detached nodes receive no
// lifecycle calls until the tree is adopted into a scene.
//
// The transform is part of the node. World values are composed through the
// parents; setting a world value updates the local one so that the node
// lands where asked.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace cove {

class Component;
class Engine;
class Resources;

class Node : public Object {
public:
    // A detached node (no scene). Use Engine::CreateNode for a live one.
    static std::unique_ptr<Node> CreateDetached(std::string name);
    ~Node() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name);
    // The engine whose scene holds this node; nullptr for detached trees.
    Engine* engine() const { return engine_; }
    // The engine's built-in resources; none without an engine or resources.
    Resources* BuiltinResources() const;
    bool Detached() const { return engine_ == nullptr; }

    // --- hierarchy ---
    Node* parent() const { return parent_; }
    Node* Root();
    size_t ChildCount() const { return children_.size(); }
    Node* Child(size_t index) const;
    const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
    // Index among the parent's children (or among the scene's roots).
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Moves the node under `parent` (nullptr: a scene root). With
    // worldPositionStays the world position, rotation and scale are kept;
    // otherwise the local values are. Refuses (false) to make a node its own
    // ancestor or to move between engines or between a scene and a detached tree.
    bool SetParent(Node* parent, bool worldPositionStays = true);
    // Takes a detached tree as the last child. Under a live node the tree is
    // adopted into the scene (its components awake). Returns the child.
    Node* AddChild(std::unique_ptr<Node> child);
    bool IsChildOf(const Node* ancestor) const;  // true for the node itself
    // A direct child by name.
    Node* FindChild(std::string_view name) const;
    // A descendant by "/"-separated path of child names ("anim/bg/txtTitle").
    Node* Find(std::string_view path) const;
    // This node's path from its root ("Root/anim/bg").
    std::string Path() const;

    // --- active state ---
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }
    // Destroy() was called on this node or an ancestor.
    bool PendingDestroy() const;
    // Destroy() was called on this node itself.
    bool PendingDestroyFlag() const { return pendingDestroy_; }

    // --- transform ---
    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRotation_.ToEuler(); }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(Quat::FromEuler(degrees)); }
    void SetLocalScale(Vec3 s);

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return rotation().ToEuler(); }
    // The world scale as far as a scale vector can express it.
    Vec3 lossyScale() const;
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::FromEuler(degrees)); }

    Matrix4x4 LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().InverseAffine(); }
    Vec3 TransformPoint(Vec3 local) const { return LocalToWorldMatrix().MultiplyPoint(local); }
    Vec3 InverseTransformPoint(Vec3 world) const { return WorldToLocalMatrix().MultiplyPoint(world); }

    // --- components ---
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    // Attaches a component made elsewhere (by the loader through reflection).
    Component* AddComponent(std::unique_ptr<Component> component) { return Attach(std::move(component)); }

    // The first component of type T (or a subclass), skipping destroyed ones.
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    // Depth-first over this node and its descendants; inactive ones only
    // with includeInactive.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This node, then each ancestor.
    template <typename T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // Every component, attached order; destroyed ones skipped.
    std::vector<Component*> AllComponents() const;
    // A component by its reflected type name ("UILogin").
    Component* GetComponentByTypeName(std::string_view typeName) const;

private:
    friend class Engine;
    friend class Component;
    friend class SceneGraph;

    explicit Node(std::string name);
    Component* Attach(std::unique_ptr<Component> component);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    std::string name_;
    Engine* engine_ = nullptr;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool pendingDestroy_ = false;
    bool keepAcrossScenes_ = false;
    int layer_ = 0;
    Vec3 localPosition_;
    Quat localRotation_;
    Vec3 localScale_ = Vec3::One();
};

}  // namespace cove

#include "engine/node_inl.h"

#pragma once
// The base of every behaviour attached to a scene node.
//
// Lifecycle, in the order the engine calls it:
//   Awake        once, when the component first lives in an active node of a
//                scene (at once for AddComponent on an active node)
//   OnEnable     each time it becomes enabled and its node active in hierarchy
//   Start        once, at the beginning of the first frame in which it is
//                enabled; never inside the call that created it
//   FixedUpdate  once per fixed step (steps run before the frame's Update)
//   Update       once per frame, in creation order
//   (step-wise tasks are ticked here)
//   LateUpdate   once per frame, after every Update and the tasks
//   OnDisable    when it stops being enabled or active
//   OnDestroy    once, when it or its node is destroyed (only if it awoke)
// OnApplicationPause and OnApplicationQuit reach every awoken component.
//
// Ticks only reach components that are enabled on nodes active in
// hierarchy. Tasks started by a component end with it (and when its node is
// deactivated).
#include <cstdint>
#include <string>

#include "base/task.h"
#include "engine/object.h"

namespace cove {

class Node;
class Engine;
struct ComponentType;

class Component : public Object {
public:
    ~Component() override;

    Node* node() const { return node_; }
    // The node's name (the name of a component is its node's).
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, and the node active in hierarchy.
    bool IsActiveAndEnabled() const;
    bool Awoken() const { return awoken_; }
    bool Started() const { return started_; }
    // Destroy() was called: the component goes away at the end of the frame.
    bool PendingDestroy() const { return pendingDestroy_; }
    // Destroyed: detached from its node's lifecycle, reads as none through Ref.
    bool Destroyed() const { return destroyed_; }

    // The reflection record of the concrete type (see engine/reflection.h).
    virtual const ComponentType& Type() const = 0;
    // Which per-frame callbacks the concrete type overrides (TickBits), so
    // that the frame loop calls only those; COVE_COMPONENT fills it in. The
    // default, all of them, is always correct, only slower.
    virtual uint8_t OverriddenTicks() const { return kAllTicks; }
    static constexpr uint8_t kFixedUpdateTick = 1, kUpdateTick = 2, kLateUpdateTick = 4;
    static constexpr uint8_t kAllTicks = kFixedUpdateTick | kUpdateTick | kLateUpdateTick;

    // Runs `task` on the engine's scheduler, owned by this component. Returns
    // the scheduler's id (0 when the task finished at once).
    TaskScheduler::TaskId StartTask(Task task);
    void StopTask(TaskScheduler::TaskId id);
    void StopAllTasks();

    template <typename T>
    T* GetComponent() const;

    // The per-frame callbacks this object wants now (TickBits), within those
    // its type overrides; the frame loop skips the others. All by default.
    uint8_t TicksWanted() const { return ticksWanted_; }

protected:
    Component();

    // For types whose callbacks have nothing to do at times (a script that
    // defines no LateUpdate): the frame loop stops and resumes calling them.
    void SetTicksWanted(uint8_t ticks);

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationQuit() {}

    // Framework hook for bases such as the scene-component singletons: runs
    // right before Awake, so that subclasses keep Awake for themselves.
    virtual void BeforeAwake() {}

private:
    friend class Node;
    friend class Engine;
    friend class ComponentLifecycle;

    Node* node_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool pendingDestroy_ = false;
    bool destroyed_ = false;
    uint8_t ticksWanted_ = kAllTicks;
    // Index in each of the engine's tick lists (awoken, fixed, update, late);
    // -1 where the component is not listed.
    int64_t tickSlots_[4] = {-1, -1, -1, -1};
};

}  // namespace cove

#include "engine/node.h"

template <typename T>
T* cove::Component::GetComponent() const {
    return node_ ? node_->GetComponent<T>() : nullptr;
}

#pragma once
// Scene-component singletons: MonoSingleton<T> and its login-SDK twin
// LoginMonoSingleton<T> (engine/login_mono_singleton.h), each with its own
// slot per T. They live on a scene node so that they get the frame ticks and
// the app's lifecycle events.
//
//     class LuaManager : public MonoSingleton<LuaManager> {
//         COVE_COMPONENT(LuaManager)
//         ...
//     };
//
// Instance:
//   1. a live component in the slot is returned;
//   2. else an existing T anywhere in the scene takes the slot;
//   3. else a node named after the type gets a new T (which takes the slot)
//      and is put under "Managers", created and kept across scenes when
//      missing.
// A T that is created in any other way takes the slot if it is empty, and
// its node is kept across scene changes either way. DestroySelf disposes,
// empties the slot and destroys the node at the end of the frame; a node
// that is being destroyed is never found again by step 2.
//
// Header-only; users link cove_engine. Main thread only.
#include "base/console.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/reflection.h"

namespace cove {

namespace detail {

// Tags that give each family its own instance slots.
struct MonoGeneralFamily {};
struct MonoLoginFamily {};

// The node every scene-component singleton hangs under.
inline constexpr const char* kManagersNodeName = "Managers";

// Finds "Managers" at the scene's roots, or creates it, kept across scenes.
inline Node* ManagersNode(Engine& engine) {
    for (auto& root : engine.Roots())
        if (root->name() == kManagersNodeName && !root->PendingDestroy()) return root.get();
    if (Node* found = engine.FindNode(kManagersNodeName, true); found && !found->PendingDestroy()) {
        engine.KeepAcrossScenes(found);
        return found;
    }
    Node* managers = engine.CreateNode(kManagersNodeName);
    engine.KeepAcrossScenes(managers);
    return managers;
}

template <typename T, typename Family>
class MonoSingletonCore : public Component {
public:
    static T* Instance() {
        if (T* live = mInstance.Get(); live && !live->PendingDestroy()) return live;
        Engine* engine = Engine::Current();
        if (!engine) {
            Console::Error("MonoSingleton: no engine is running; cannot create " + std::string(TypeName()));
            return nullptr;
        }
        if (T* found = engine->FindComponentOfType<T>(true)) {
            mInstance = found;
            return found;
        }
        Node* node = engine->CreateNode(std::string(TypeName()));
        // Kept across scenes as a root first, then moved under "Managers".
        engine->KeepAcrossScenes(node);
        T* created = node->AddComponent<T>();
        mInstance = created;
        node->SetParent(ManagersNode(*engine), false);
        return created;
    }
    // The slot's component, without creating one (nullptr when empty or dead).
    static T* Peek() { return mInstance.Get(); }

    virtual void Init() {}
    virtual void Dispose() {}

    void DestroySelf() {
        Dispose();
        if (mInstance.Get() == static_cast<T*>(this)) mInstance.Reset();
        if (Engine* engine = node() ? node()->engine() : nullptr) engine->Destroy(node());
    }

protected:
    void BeforeAwake() override {
        if (!mInstance.Get()) mInstance = static_cast<T*>(this);
        if (Engine* engine = node()->engine()) engine->KeepAcrossScenes(node());
    }

private:
    static std::string_view TypeName() { return T::StaticType().name; }
    static inline Ref<T> mInstance;
};

}  // namespace detail

template <typename T>
class MonoSingleton : public detail::MonoSingletonCore<T, detail::MonoGeneralFamily> {};

}  // namespace cove

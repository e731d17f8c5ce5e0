#pragma once
// Engine objects (nodes, components) in scripts: the userdata holds a weak
// reference, so it follows the object's life. Include this in every binding
// file that hands engine objects to scripts.
#include "engine/object.h"
#include "script/bridge/lua_bind.h"

namespace cove::lua {

template <typename T>
    requires EngineObjectLike<T>
struct ObjectLife<T> {
    class H final : public Holder {
    public:
        explicit H(T* p) : ref_(p), id_(p->Control().get()) {}
        // A component is usable once it is on a node: its construction hot
        // patch sees it before that.
        void* Get() override { return ref_.Get(); }
        void* Usable() override {
            T* p = ref_.Get();
            if constexpr (requires { p->node(); })
                if (p && !p->node()) return nullptr;
            return p;
        }
        std::string DeadMessage(const ClassInfo& cls) const override {
            if (ref_.Get()) return "attempt to use a " + cls.name + " that is not attached to a node yet";
            return "attempt to use a destroyed " + cls.name + ": " + DeadReferenceMessage(ref_.ControlBlock().get(), "use");
        }
        const void* Identity() const override { return id_; }

    private:
        Ref<T> ref_;
        const void* id_;
    };
    // The control block outlives the object and is held by the userdata, so
    // its address is never reused while the cache entry lives.
    static const void* Identity(T* p) { return p->Control().get(); }
};

}  // namespace cove::lua

#include <map>
#include <string>

#include "engine/component.h"

namespace cove::lua {

// Components reach scripts as their own bound class (a LuaScript as a
// LuaScript, not as a Component): each component binding registers how to
// push its type, found by the component's reflected type name.
using ComponentPusher = void (*)(lua_State* L, Component* component);
void RegisterComponentPusher(const std::string& typeName, ComponentPusher pusher);
// Pushes the component as its most specific bound class (nil for nullptr).
void PushComponent(lua_State* L, Component* component);

template <typename T>
void BindComponentType(const std::string& typeName) {
    RegisterComponentPusher(typeName, [](lua_State* L, Component* c) { PushObject(L, static_cast<T*>(c)); });
}

}  // namespace cove::lua

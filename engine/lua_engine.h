#pragma once
// Engine objects (nodes, components) in scripts: the userdata holds a weak
// reference, so it follows the object's life. Objects that live by shared
// ownership (textures, sprites, atlases) are handed over as std::shared_ptr:
// their userdata then owns them too, and they live at least until the
// garbage collector frees it. Include this in every binding file that hands
// engine objects to scripts.
#include <algorithm>
#include <cstddef>
#include <memory>

#include "engine/object.h"
#include "bridge/lua_bind.h"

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
        // Makes the userdata an owner of its object as well.
        void Keep(std::shared_ptr<T> owner) { owner_ = std::move(owner); }
        const std::shared_ptr<T>& Owner() const { return owner_; }

    private:
        Ref<T> ref_;
        const void* id_;
        std::shared_ptr<T> owner_;
    };
    // The control block outlives the object and is held by the userdata, so
    // its address is never reused while the cache entry lives.
    static const void* Identity(T* p) { return p->Control().get(); }
};

// The collector sees only a userdata's few bytes, not the native memory it
// keeps alive (a texture's pixels): a script that drops many such userdata
// would be collected far too late. Each one handed over is paid for with
// collector work in proportion to what it keeps.
inline void PayForNativeBytes(lua_State* L, size_t bytes) {
    const size_t kilobytes = bytes / 1024;
    if (kilobytes == 0) return;
    lua_gc(L, LUA_GCSTEP, static_cast<int>(std::min<size_t>(kilobytes, 1 << 30)));
}

// Pushes the object (nil for none) as a userdata that shares its ownership;
// one object keeps one userdata, whether it was pushed owned or not.
template <typename T>
    requires EngineObjectLike<T>
void PushShared(lua_State* L, const std::shared_ptr<T>& object) {
    PushObject(L, object.get());
    Box* box = object ? detail::ToBox(L, -1) : nullptr;
    if (!box) return;
    auto* holder = static_cast<typename ObjectLife<T>::H*>(box->holder);
    const bool firstOwner = !holder->Owner();
    holder->Keep(object);
    if constexpr (requires { object->NativeBytes(); })
        if (firstOwner) PayForNativeBytes(L, object->NativeBytes());
}

template <typename T>
struct Stack<std::shared_ptr<T>, std::enable_if_t<EngineObjectLike<T>>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const std::shared_ptr<T>& v) { PushShared(L, v); }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || IsObject<T>(L, i); }
    // The owner behind a userdata that shares ownership; an error for one
    // that only refers to the object (it cannot be kept alive from here).
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        CheckObject<T>(L, i);
        Box* box = detail::ToBox(L, i);
        if (box->cls == &InfoOf<T>()) {
            if (const auto& owner = static_cast<typename ObjectLife<T>::H*>(box->holder)->Owner()) return owner;
        }
        throw ScriptError(std::string("a ") + Name() + " handed out by the asset manager is needed here");
    }
    static const char* Name() { return InfoOf<T>().name.c_str(); }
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

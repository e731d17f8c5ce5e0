#pragma once
// Part of the binding layer; binding files include bridge/lua_bind.h.
#include "bridge/bind/errors.h"

namespace cove::lua {

// ---------------------------------------------------------------------------
// Objects: how a userdata refers to a C++ object

struct ClassInfo {
    std::string name;
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;  // this class's pointer to the base's
};

template <typename T>
ClassInfo& InfoOf() {
    static ClassInfo info;
    return info;
}

// The userdata's view of its object: the pointer while the object lives.
class Holder {
public:
    virtual ~Holder() = default;
    virtual void* Get() = 0;
    // The pointer when the object may be used now (Get() may be live but
    // not usable yet); DeadMessage says why not.
    virtual void* Usable() { return Get(); }
    // Why Get() is null, for the error a script sees.
    virtual std::string DeadMessage(const ClassInfo& cls) const;
    // The object's identity for the userdata cache.
    virtual const void* Identity() const = 0;
};

// How a pointer of type T is held. The default holds the raw pointer, for
// objects that outlive the environment (singletons, managers); engine objects
// hold a weak reference instead (engine/lua_engine.h).
template <typename T>
struct ObjectLife {
    // An engine object whose class is only declared where it is bound would
    // be held by this raw form in that file and by the weak form elsewhere:
    // two definitions of one binding, the linker keeping either.
    static_assert(sizeof(T) > 0, "a bound class must be complete where it is bound");
    class H final : public Holder {
    public:
        explicit H(T* p) : p_(p) {}
        void* Get() override { return p_; }
        const void* Identity() const override { return p_; }

    private:
        T* p_;
    };
    static const void* Identity(T* p) { return p; }
};

template <typename T>
concept EngineObjectLike = requires(T* p) {
    p->Control();
    p->InstanceId();
};
// Defined in engine/lua_engine.h; a binding of an engine object that does not
// include it fails to compile instead of holding a raw pointer.
template <typename T>
    requires EngineObjectLike<T>
struct ObjectLife<T>;

// A userdata made by the bridge starts with this header.
struct Box {
    uint64_t magic;
    const ClassInfo* cls;
    Holder* holder;
};
inline constexpr uint64_t kBoxMagic = 0x436f76654c756121ull;

namespace detail {
// The box at `index` if it is one of ours, else nullptr.
inline Box* ToBox(lua_State* L, int index) {
    void* p = lua_touserdata(L, index);
    // A light userdata has no length, so the size test also rules it out.
    if (!p || lua_rawlen(L, index) < sizeof(Box)) return nullptr;
    Box* box = static_cast<Box*>(p);
    return box->magic == kBoxMagic ? box : nullptr;
}
// The box's object as a pointer to `target`, or nullptr when the box is of an
// unrelated class. Does not look at liveness.
inline void* CastTo(const ClassInfo* from, void* object, const ClassInfo* target) {
    while (from && from != target) {
        object = from->toBase ? from->toBase(object) : object;
        from = from->base;
    }
    return from ? object : nullptr;
}
inline bool IsA(const ClassInfo* from, const ClassInfo* target) {
    while (from && from != target) from = from->base;
    return from != nullptr;
}
// Pushes a cached userdata for `identity` of class `cls` and returns true, or
// returns false with nothing pushed.
bool PushCached(lua_State* L, const void* identity, const ClassInfo* cls);
void Cache(lua_State* L, int index, const void* identity);
// Finishes a fresh box at the top of the stack: metatable and cache entry.
void FinishBox(lua_State* L, const ClassInfo* cls, const void* identity);
std::string DescribeExpected(lua_State* L, int index, const char* expected);
}  // namespace detail

// Pushes `p` as a userdata of class T (nil for nullptr). The object must be
// of a registered class.
template <typename T>
void PushObject(lua_State* L, T* p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    using Life = ObjectLife<T>;
    const ClassInfo* cls = &InfoOf<T>();
    const void* id = Life::Identity(p);
    if (detail::PushCached(L, id, cls)) return;
    using H = typename Life::H;
    void* mem = lua_newuserdatauv(L, sizeof(Box) + sizeof(H), 0);
    Box* box = static_cast<Box*>(mem);
    box->magic = kBoxMagic;
    box->cls = cls;
    box->holder = new (static_cast<char*>(mem) + sizeof(Box)) H(p);
    detail::FinishBox(L, cls, id);
}

// A value that scripts own: the userdata holds the object itself.
template <typename T>
void PushOwned(lua_State* L, T&& value) {
    using V = std::decay_t<T>;
    struct H final : Holder {
        explicit H(V&& v) : value(std::move(v)) {}
        void* Get() override { return &value; }
        const void* Identity() const override { return &value; }
        V value;
    };
    void* mem = lua_newuserdatauv(L, sizeof(Box) + sizeof(H), 0);
    Box* box = static_cast<Box*>(mem);
    box->magic = kBoxMagic;
    box->cls = &InfoOf<V>();
    box->holder = new (static_cast<char*>(mem) + sizeof(Box)) H(V(std::forward<T>(value)));
    detail::FinishBox(L, box->cls, nullptr);
}

// The object at `index` as a T*: nullptr for nil when `nullable`. Throws
// ScriptError for other values and for destroyed objects.
template <typename T>
T* CheckObject(lua_State* L, int index, bool nullable = false) {
    const ClassInfo* target = &InfoOf<T>();
    if (nullable && lua_isnoneornil(L, index)) return nullptr;
    Box* box = detail::ToBox(L, index);
    if (!box || !detail::IsA(box->cls, target))
        throw ScriptError(detail::DescribeExpected(L, index, target->name.c_str()));
    void* object = box->holder->Usable();
    if (!object) throw ScriptError(box->holder->DeadMessage(*box->cls));
    return static_cast<T*>(detail::CastTo(box->cls, object, target));
}

// Whether the value at `index` is a (possibly destroyed) object of class T.
template <typename T>
bool IsObject(lua_State* L, int index) {
    Box* box = detail::ToBox(L, index);
    return box && detail::IsA(box->cls, &InfoOf<T>());
}

}  // namespace cove::lua

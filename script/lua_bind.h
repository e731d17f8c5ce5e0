#pragma once
// The binding layer: registers C++ classes for scripts and converts values
// between C++ and Lua. See script/README.md for the conventions it keeps.
//
// Error discipline: Lua is compiled as C, so lua_error is a longjmp. Every
// C function the bridge registers is split in two. The inner part does the
// C++ work (it may create strings, vectors, throw lua::ScriptError) and
// reports a failure by returning -1 after storing the message; the outer
// part owns no C++ objects and raises the Lua error only after the inner
// part has returned and all of its locals are destroyed.
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/lua_value.h"

namespace cove::lua {

// Thrown inside binding code to raise a Lua error at the call boundary.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Error plumbing and debug checks

namespace detail {
// The message of the failure being raised. Static storage, so the outer part
// of a C function can raise it without owning a C++ object.
std::string& PendingError();
// Raises PendingError() as a Lua error with the caller's position.
int RaisePending(lua_State* L);
int FailWith(const char* message);
int FailWith(const std::string& message);
const char* TypeNameAt(lua_State* L, int index);
}  // namespace detail

// Checks in debug builds that a scope leaves the Lua stack as it found it
// (plus `delta` values).
class StackGuard {
public:
    explicit StackGuard(lua_State* L, int delta = 0);
    ~StackGuard();
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    lua_State* L_;
    int expected_;
};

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
// hold a weak reference instead (script/lua_engine.h).
template <typename T>
struct ObjectLife {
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
// Defined in script/lua_engine.h; a binding of an engine object that does not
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

// ---------------------------------------------------------------------------
// Value conversions: Stack<T> pushes, tests and reads one value.

// Insertion-ordered string map; scripts see an OrderedMap.
template <typename T>
struct OrderedMap {
    std::vector<std::pair<std::string, T>> entries;

    T* Find(std::string_view key) {
        for (auto& [k, v] : entries)
            if (k == key) return &v;
        return nullptr;
    }
    void Set(std::string key, T value) {
        if (T* v = Find(key))
            *v = std::move(value);
        else
            entries.emplace_back(std::move(key), std::move(value));
    }
};

namespace detail {
// Creates an empty script OrderedMap on the stack.
void NewOrderedMap(lua_State* L);
// With an OrderedMap at the top and a value above it: m[key] = value (pops value).
void OrderedMapSet(lua_State* L, int mapIndex, std::string_view key);
bool IsOrderedMap(lua_State* L, int index);
// Pushes the OrderedMap's key list (a sequence, not to be changed) and
// returns its length.
lua_Integer PushOrderedKeys(lua_State* L, int index);
// Pushes the OrderedMap's key-to-value table.
void PushOrderedValues(lua_State* L, int index);
}  // namespace detail

// The primary template is the case of bound classes by value (scripts
// receive an owned copy); value types specialise it with kValueType = true.
template <typename T, typename = void>
struct Stack {
    static constexpr bool kValueType = false;
    static void Push(lua_State* L, const T& v);
    static bool Is(lua_State* L, int i);
    static const T& Get(lua_State* L, int i);
    static const char* Name() { return InfoOf<T>().name.c_str(); }
};

template <typename T>
inline constexpr bool kIsObjectType = std::is_class_v<T> && !Stack<T>::kValueType;

template <>
struct Stack<bool> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i); }
    static const char* Name() { return "boolean"; }
};

// Whether a Lua integer fits T, so that a script's number never wraps silently.
template <typename T>
constexpr bool FitsInteger(lua_Integer v) {
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) >= sizeof(lua_Integer)) return true;
        else return v >= static_cast<lua_Integer>(std::numeric_limits<T>::min()) &&
                    v <= static_cast<lua_Integer>(std::numeric_limits<T>::max());
    } else {
        if (v < 0) return false;
        if constexpr (sizeof(T) >= sizeof(lua_Integer)) return true;
        else return static_cast<std::make_unsigned_t<lua_Integer>>(v) <= std::numeric_limits<T>::max();
    }
}

template <typename T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static bool Is(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) return false;
        int ok = 0;
        lua_Integer v = lua_tointegerx(L, i, &ok);
        return ok != 0 && FitsInteger<T>(v);
    }
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tointegerx(L, i, nullptr)); }
    // One call on the hot path; like the standard library, numeric strings convert.
    static bool TryGet(lua_State* L, int i, T& out) {
        int ok = 0;
        lua_Integer v = lua_tointegerx(L, i, &ok);
        out = static_cast<T>(v);
        return ok != 0 && FitsInteger<T>(v);
    }
    static const char* Name() { return "integer"; }
};

template <typename T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tonumberx(L, i, nullptr)); }
    static bool TryGet(lua_State* L, int i, T& out) {
        int ok = 0;
        lua_Number v = lua_tonumberx(L, i, &ok);
        out = static_cast<T>(v);
        return ok != 0;
    }
    static const char* Name() { return "number"; }
};

template <typename T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr bool kValueType = true;
    using U = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(static_cast<U>(v))); }
    static bool Is(lua_State* L, int i) { return Stack<lua_Integer>::Is(L, i); }
    static T Get(lua_State* L, int i) { return static_cast<T>(static_cast<U>(lua_tointegerx(L, i, nullptr))); }
    static const char* Name() { return "integer (enum)"; }
};

template <>
struct Stack<std::string> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TSTRING || t == LUA_TNUMBER;
    }
    static std::string Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
    static const char* Name() { return "string"; }
};

template <>
struct Stack<std::string_view> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int i) { return Stack<std::string>::Is(L, i); }
    static std::string_view Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string_view(s, n);
    }
    static const char* Name() { return "string"; }
};

template <>
struct Stack<const char*> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
    static bool Is(lua_State* L, int i) { return Stack<std::string>::Is(L, i); }
    static const char* Get(lua_State* L, int i) { return lua_tostring(L, i); }
    static const char* Name() { return "string"; }
};

// Byte arrays are Lua strings.
template <>
struct Stack<std::vector<uint8_t>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const std::vector<uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::vector<uint8_t> Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::vector<uint8_t>(s, s + n);
    }
    static const char* Name() { return "string (bytes)"; }
};

template <typename T>
struct Stack<std::optional<T>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const std::optional<T>& v);
    static bool Is(lua_State* L, int i);
    static std::optional<T> Get(lua_State* L, int i);
    static const char* Name() { return Stack<T>::Name(); }
};

template <typename T>
struct Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const std::vector<T>& v);
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static std::vector<T> Get(lua_State* L, int i);
    static const char* Name() { return "table (list)"; }
};

template <typename M>
struct StringMapStack {
    static constexpr bool kValueType = true;
    using T = typename M::mapped_type;
    static void Push(lua_State* L, const M& m);
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static M Get(lua_State* L, int i);
    static const char* Name() { return "table (map)"; }
};
template <typename T>
struct Stack<std::map<std::string, T>> : StringMapStack<std::map<std::string, T>> {};
template <typename T>
struct Stack<std::unordered_map<std::string, T>> : StringMapStack<std::unordered_map<std::string, T>> {};

template <typename T>
struct Stack<OrderedMap<T>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const OrderedMap<T>& m);
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static OrderedMap<T> Get(lua_State* L, int i);
    static const char* Name() { return "OrderedMap"; }
};

// Any Lua value, held by reference (UserDataComponent.ParamObject and the like).
template <>
struct Stack<Value> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const Value& v) { v.Push(L); }
    static bool Is(lua_State*, int) { return true; }
    static Value Get(lua_State* L, int i) { return Value(L, i); }
    static const char* Name() { return "value"; }
};

// A reference to a Lua function (or none).
class Function : public Value {
public:
    Function() = default;
    Function(lua_State* L, int index) : Value(L, index) {}

    // A protected call with the arguments; errors come back in the result.
    // Does nothing (ran == false) when empty or the environment has closed.
    template <typename... A>
    CallResult Call(const A&... args) const;
    // The same, keeping the first result converted to R (nullopt on failure
    // or when the result does not convert).
    template <typename R, typename... A>
    std::optional<R> CallFor(CallResult& outcome, const A&... args) const;
};

template <>
struct Stack<Function> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const Function& v) { v.Push(L); }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_type(L, i) == LUA_TFUNCTION; }
    static Function Get(lua_State* L, int i) { return lua_isnoneornil(L, i) ? Function() : Function(L, i); }
    static const char* Name() { return "function"; }
};

namespace detail {
// Prints a failed callback's error to the console (the default error line of
// a std::function filled from a Lua function).
void ReportCallbackError(const CallResult& result);

template <typename Sig>
struct LuaCallback;
template <typename R, typename... A>
struct LuaCallback<R(A...)> {
    Function fn;
    R operator()(A... args) const {
        if constexpr (std::is_void_v<R>) {
            CallResult r = fn.Call(args...);
            if (!r.ok) ReportCallbackError(r);
        } else {
            CallResult r;
            std::optional<R> value = fn.template CallFor<R>(r, args...);
            if (!r.ok) ReportCallbackError(r);
            return value ? std::move(*value) : R{};
        }
    }
};
}  // namespace detail

// Actions, callbacks and delegates of core classes are std::functions; from
// Lua they are functions.
template <typename R, typename... A>
struct Stack<std::function<R(A...)>> {
    static constexpr bool kValueType = true;
    using F = std::function<R(A...)>;
    static void Push(lua_State* L, const F& f);
    static bool Is(lua_State* L, int i) { return Stack<Function>::Is(L, i); }
    static F Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return F();
        return F(detail::LuaCallback<R(A...)>{Function(L, i)});
    }
    static const char* Name() { return "function"; }
};

template <typename T, typename E>
void Stack<T, E>::Push(lua_State* L, const T& v) {
    PushOwned(L, T(v));
}
template <typename T, typename E>
bool Stack<T, E>::Is(lua_State* L, int i) {
    return IsObject<T>(L, i);
}
template <typename T, typename E>
const T& Stack<T, E>::Get(lua_State* L, int i) {
    return *CheckObject<T>(L, i);
}

// Pushes any C++ value the bridge knows: objects by pointer or reference
// keep their identity, everything else converts through Stack.
template <typename V>
void Push(lua_State* L, V&& v) {
    using D = std::remove_cvref_t<V>;
    if constexpr (std::is_pointer_v<D> && kIsObjectType<std::remove_cv_t<std::remove_pointer_t<D>>>) {
        PushObject(L, const_cast<std::remove_cv_t<std::remove_pointer_t<D>>*>(v));
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        lua_pushnil(L);
    } else if constexpr (std::is_array_v<std::remove_reference_t<V>>) {
        lua_pushstring(L, v);
    } else {
        Stack<D>::Push(L, v);
    }
}

// --- container conversions ---
template <typename T>
void Stack<std::optional<T>>::Push(lua_State* L, const std::optional<T>& v) {
    if (v)
        lua::Push(L, *v);
    else
        lua_pushnil(L);
}
template <typename T>
bool Stack<std::optional<T>>::Is(lua_State* L, int i) {
    return lua_isnoneornil(L, i) || Stack<T>::Is(L, i);
}
template <typename T>
std::optional<T> Stack<std::optional<T>>::Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Stack<T>::Get(L, i);
}

template <typename T>
void Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>>::Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer n = 0;
    for (const T& item : v) {
        lua::Push(L, item);
        lua_rawseti(L, -2, ++n);
    }
}
template <typename T>
std::vector<T> Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>>::Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    std::vector<T> out;
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
    out.reserve(static_cast<size_t>(n));
    for (lua_Integer k = 1; k <= n; ++k) {
        lua_rawgeti(L, i, k);
        bool ok = Stack<T>::Is(L, -1);
        if (!ok) {
            std::string why = "list item " + std::to_string(k) + ": " + detail::DescribeExpected(L, -1, Stack<T>::Name());
            lua_pop(L, 1);
            throw ScriptError(why);
        }
        out.push_back(Stack<T>::Get(L, -1));
        lua_pop(L, 1);
    }
    return out;
}

template <typename M>
void StringMapStack<M>::Push(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
        lua_pushlstring(L, k.data(), k.size());
        lua::Push(L, v);
        lua_rawset(L, -3);
    }
}
template <typename M>
M StringMapStack<M>::Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    M out;
    lua_pushnil(L);
    while (lua_next(L, i)) {
        if (lua_type(L, -2) == LUA_TSTRING && Stack<T>::Is(L, -1)) {
            size_t n = 0;
            const char* k = lua_tolstring(L, -2, &n);
            out.emplace(std::string(k, n), Stack<T>::Get(L, -1));
        }
        lua_pop(L, 1);
    }
    return out;
}

template <typename T>
void Stack<OrderedMap<T>>::Push(lua_State* L, const OrderedMap<T>& m) {
    detail::NewOrderedMap(L);
    int map = lua_gettop(L);
    for (const auto& [k, v] : m.entries) {
        lua::Push(L, v);
        detail::OrderedMapSet(L, map, k);
    }
}
template <typename T>
OrderedMap<T> Stack<OrderedMap<T>>::Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    OrderedMap<T> out;
    if (detail::IsOrderedMap(L, i)) {
        lua_Integer n = detail::PushOrderedKeys(L, i);
        int keys = lua_gettop(L);
        detail::PushOrderedValues(L, i);
        int values = keys + 1;
        for (lua_Integer k = 1; k <= n; ++k) {
            if (lua_rawgeti(L, keys, k) != LUA_TSTRING) {
                lua_pop(L, 1);
                continue;
            }
            std::string key = Stack<std::string>::Get(L, -1);
            lua_rawget(L, values);
            if (Stack<T>::Is(L, -1)) out.entries.emplace_back(std::move(key), Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        return out;
    }
    for (auto& [k, v] : StringMapStack<std::map<std::string, T>>::Get(L, i)) out.entries.emplace_back(k, std::move(v));
    return out;
}

// ---------------------------------------------------------------------------
// Calls from C++ into Lua

template <typename... A>
CallResult Function::Call(const A&... args) const {
    lua_State* L = OpenStateFast();
    if (!L) return CallResult();
    int handler = PushCallStart(L);
    (lua::Push(L, args), ...);
    return ProtectedCallAt(L, handler, static_cast<int>(sizeof...(A)), 0);
}

template <typename R, typename... A>
std::optional<R> Function::CallFor(CallResult& outcome, const A&... args) const {
    lua_State* L = OpenStateFast();
    outcome = CallResult();
    if (!L) return std::nullopt;
    int handler = PushCallStart(L);
    (lua::Push(L, args), ...);
    outcome = ProtectedCallAt(L, handler, static_cast<int>(sizeof...(A)), 1);
    if (!outcome.ok) return std::nullopt;
    std::optional<R> value;
    if (Stack<R>::Is(L, -1)) {
        try {
            value = Stack<R>::Get(L, -1);
        } catch (const ScriptError&) {
        }
    }
    lua_pop(L, 1);
    return value;
}

// ---------------------------------------------------------------------------
// Calls from Lua into C++: argument decoding and overloads

// Out-parameters: not read from the script, returned after the result.
template <typename T>
struct Out {
    T value{};
};
// In-and-out parameters: read from the script, returned after the result.
template <typename T>
struct InOut {
    T value{};
};

// Default values of an operation's last parameters.
template <typename... D>
struct DefaultsT {
    std::tuple<D...> values;
};
template <typename... D>
DefaultsT<std::decay_t<D>...> Defaults(D&&... values) {
    return {std::tuple<std::decay_t<D>...>(std::forward<D>(values)...)};
}
using NoDefaults = DefaultsT<>;

namespace detail {

template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <typename R, typename... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <typename R, typename C, typename... A>
struct Signature<R (C::*)(A...)> {
    using Result = R;
    using Args = std::tuple<C&, A...>;
};
template <typename R, typename C, typename... A>
struct Signature<R (C::*)(A...) const> {
    using Result = R;
    using Args = std::tuple<const C&, A...>;
};
template <typename R, typename C, typename... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <typename R, typename C, typename... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};
template <typename F>
struct CallableSignature {
    using S = Signature<std::decay_t<F>>;
};
// Lambdas and function objects: the call operator without the closure.
template <typename F>
    requires requires { &F::operator(); }
struct CallableSignature<F> {
    template <typename M>
    struct Strip;
    template <typename R, typename L, typename... A>
    struct Strip<R (L::*)(A...) const> {
        using Result = R;
        using Args = std::tuple<A...>;
    };
    template <typename R, typename L, typename... A>
    struct Strip<R (L::*)(A...)> {
        using Result = R;
        using Args = std::tuple<A...>;
    };
    template <typename R, typename L, typename... A>
    struct Strip<R (L::*)(A...) const noexcept> : Strip<R (L::*)(A...) const> {};
    using S = Strip<decltype(&F::operator())>;
};

// How one parameter is read from the script.
template <typename P>
struct Arg {
    using D = std::remove_cvref_t<P>;
    using Obj = std::remove_cv_t<std::remove_pointer_t<D>>;
    static constexpr bool kPointer = std::is_pointer_v<D> && kIsObjectType<Obj>;
    static constexpr bool kObject = kPointer || kIsObjectType<D>;
    static constexpr bool kConsumes = true;
    static constexpr bool kReturns = false;
    static constexpr bool kOptional = kPointer;  // nil is accepted for pointers

    using Storage = std::conditional_t<kObject, Obj*, D>;

    static bool Is(lua_State* L, int i) {
        if constexpr (kPointer) return lua_isnoneornil(L, i) || IsObject<Obj>(L, i);
        else if constexpr (kObject) return IsObject<D>(L, i);
        else return Stack<D>::Is(L, i);
    }
    static Storage Read(lua_State* L, int i) {
        if constexpr (kPointer) return CheckObject<Obj>(L, i, true);
        else if constexpr (kObject) return CheckObject<D>(L, i);
        else return Stack<D>::Get(L, i);
    }
    static decltype(auto) Pass(Storage& s) {
        if constexpr (kPointer) return static_cast<P>(s);
        else if constexpr (kObject) return static_cast<P>(*s);
        else if constexpr (std::is_lvalue_reference_v<P>) return static_cast<Storage&>(s);
        else return static_cast<Storage&&>(s);
    }
    static constexpr const char* Name() {
        if constexpr (kObject) return nullptr;
        else return Stack<D>::Name();
    }
};
template <typename T>
struct Arg<Out<T>&> {
    static constexpr bool kConsumes = false, kReturns = true, kOptional = true, kObject = false;
    using Storage = Out<T>;
    static bool Is(lua_State*, int) { return true; }
    static Storage Read(lua_State*, int) { return {}; }
    static Out<T>& Pass(Storage& s) { return s; }
    static void PushBack(lua_State* L, Storage& s) { lua::Push(L, s.value); }
    static constexpr const char* Name() { return ""; }
};
template <typename T>
struct Arg<InOut<T>&> {
    static constexpr bool kConsumes = true, kReturns = true, kOptional = false, kObject = false;
    using Storage = InOut<T>;
    static bool Is(lua_State* L, int i) { return Arg<T>::Is(L, i); }
    static Storage Read(lua_State* L, int i) { return {Arg<T>::Read(L, i)}; }
    static InOut<T>& Pass(Storage& s) { return s; }
    static void PushBack(lua_State* L, Storage& s) { lua::Push(L, s.value); }
    static constexpr const char* Name() { return Arg<T>::Name(); }
};
// The calling state itself, for operations that need it (a script stack
// trace, say); scripts pass nothing for it.
template <>
struct Arg<lua_State*> {
    static constexpr bool kConsumes = false, kReturns = false, kOptional = true, kObject = false;
    using Storage = lua_State*;
    static bool Is(lua_State*, int) { return true; }
    static Storage Read(lua_State* L, int) { return L; }
    static lua_State* Pass(Storage& s) { return s; }
    static constexpr const char* Name() { return ""; }
};
template <typename T>
struct Arg<std::optional<T>> : Arg<T> {
    static constexpr bool kOptional = true;
    using Storage = std::optional<T>;
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
    static Storage Read(lua_State* L, int i) { return Stack<std::optional<T>>::Get(L, i); }
    static Storage&& Pass(Storage& s) { return std::move(s); }
};
template <typename T>
struct Arg<const std::optional<T>&> : Arg<std::optional<T>> {
    static const std::optional<T>& Pass(std::optional<T>& s) { return s; }
};

// A registered operation: its name for messages, the callable and the
// defaults of its last parameters.
template <typename F, typename Defs>
struct Operation {
    std::string name;
    F fn;
    Defs defaults;
};

template <typename Sig, typename Defs>
struct Shape;
template <typename... P, typename... D>
struct Shape<std::tuple<P...>, DefaultsT<D...>> {
    static constexpr int kParams = sizeof...(P);
    static constexpr int kDefaults = sizeof...(D);
    static constexpr bool kConsumes[] = {Arg<P>::kConsumes..., false};
    static constexpr bool kOptional[] = {Arg<P>::kOptional..., false};
    static constexpr bool kReturns[] = {Arg<P>::kReturns..., false};
    // The script argument each parameter reads (1-based; 0 for none).
    static constexpr int LuaIndex(int param) {
        int n = 0;
        for (int k = 0; k <= param; ++k) n += kConsumes[k] ? 1 : 0;
        return kConsumes[param] ? n : 0;
    }
    static constexpr int kMaxArgs = [] {
        int n = 0;
        for (int k = 0; k < kParams; ++k) n += kConsumes[k] ? 1 : 0;
        return n;
    }();
    // Whether the parameter may be left out: it has a default or is optional.
    static constexpr bool MayOmit(int param) { return param >= kParams - kDefaults || kOptional[param]; }
    static constexpr int kMinArgs = [] {
        int need = kMaxArgs;
        for (int k = kParams - 1; k >= 0; --k) {
            if (!kConsumes[k]) continue;
            if (!MayOmit(k)) break;
            --need;
        }
        return need;
    }();
};

template <typename R>
int PushResult(lua_State* L, R&& r) {
    using D = std::remove_cvref_t<R>;
    if constexpr (requires { std::tuple_size<D>::value; }) {
        return std::apply([L](auto&&... v) { return (0 + ... + (lua::Push(L, v), 1)); }, std::forward<R>(r));
    } else if constexpr (std::is_lvalue_reference_v<R> && kIsObjectType<D>) {
        PushObject(L, const_cast<D*>(&r));
        return 1;
    } else {
        lua::Push(L, std::forward<R>(r));
        return 1;
    }
}

template <typename Shape, int K, typename P>
bool MatchOne(lua_State* L, int top, int base) {
    if constexpr (!Arg<P>::kConsumes) {
        return true;
    } else {
        int i = base + Shape::LuaIndex(K) - 1;
        if (i > top || lua_isnil(L, i)) return Shape::MayOmit(K) || Arg<P>::kOptional || Arg<P>::Is(L, i);
        return Arg<P>::Is(L, i);
    }
}

template <typename Args, typename Defs, size_t... K>
bool Matches(lua_State* L, int base, std::index_sequence<K...>) {
    using S = Shape<Args, Defs>;
    int top = lua_gettop(L);
    int given = top - base + 1;
    if (given < S::kMinArgs || given > S::kMaxArgs) return false;
    return (MatchOne<S, static_cast<int>(K), std::tuple_element_t<K, Args>>(L, top, base) && ...);
}

std::string BadArgument(lua_State* L, int index, const std::string& op, const char* expected);

template <typename Shape, int K, typename P, typename Defs>
typename Arg<P>::Storage ReadOne(lua_State* L, int top, int base, const std::string& op, const Defs& defs) {
    if constexpr (!Arg<P>::kConsumes) {
        return Arg<P>::Read(L, 0);
    } else {
        int i = base + Shape::LuaIndex(K) - 1;
        using D = std::remove_cvref_t<P>;
        if constexpr (!Arg<P>::kObject && requires(D& out) { Stack<D>::TryGet(L, i, out); }) {
            D value{};
            if (i <= top && Stack<D>::TryGet(L, i, value)) return value;
        } else if constexpr (Arg<P>::kObject) {
            // The hot path of `self`: a live object of the class.
            using Obj = std::remove_cv_t<std::remove_pointer_t<D>>;
            if (i <= top) {
                if (Box* box = ToBox(L, i); box && IsA(box->cls, &InfoOf<Obj>())) {
                    if (void* object = box->holder->Usable())
                        return static_cast<Obj*>(CastTo(box->cls, object, &InfoOf<Obj>()));
                }
            }
        }
        bool missing = i > top || lua_isnil(L, i);
        if constexpr (K >= Shape::kParams - Shape::kDefaults) {
            if (missing) return typename Arg<P>::Storage(std::get<K - (Shape::kParams - Shape::kDefaults)>(defs.values));
        }
        if (!Arg<P>::Is(L, i)) {
            if constexpr (Arg<P>::kObject) {
                try {
                    (void)Arg<P>::Read(L, i);
                } catch (const ScriptError& e) {
                    throw ScriptError("bad argument #" + std::to_string(i) + " to '" + op + "' (" + e.what() + ")");
                }
            }
            throw ScriptError(BadArgument(L, i, op, Arg<P>::Name()));
        }
        try {
            return Arg<P>::Read(L, i);
        } catch (const ScriptError& e) {
            throw ScriptError("bad argument #" + std::to_string(i) + " to '" + op + "' (" + e.what() + ")");
        }
    }
}

template <typename Storage, typename P>
void PushBackIfOut(lua_State* L, Storage& s, int& n) {
    if constexpr (Arg<P>::kReturns) {
        Arg<P>::PushBack(L, s);
        ++n;
    }
}

template <typename F, typename R, typename Args, typename Defs, size_t... K>
int InvokeWith(lua_State* L, [[maybe_unused]] int top, [[maybe_unused]] int base, [[maybe_unused]] const std::string& op,
               F& fn, [[maybe_unused]] const Defs& defs, std::index_sequence<K...>) {
    using S = Shape<Args, Defs>;
    std::tuple<typename Arg<std::tuple_element_t<K, Args>>::Storage...> st{
        ReadOne<S, static_cast<int>(K), std::tuple_element_t<K, Args>>(L, top, base, op, defs)...};
    int n = 0;
    if constexpr (std::is_void_v<R>) {
        std::invoke(fn, Arg<std::tuple_element_t<K, Args>>::Pass(std::get<K>(st))...);
    } else {
        n = PushResult<R>(L, std::invoke(fn, Arg<std::tuple_element_t<K, Args>>::Pass(std::get<K>(st))...));
    }
    (PushBackIfOut<decltype(std::get<K>(st)), std::tuple_element_t<K, Args>>(L, std::get<K>(st), n), ...);
    return n;
}

// The inner part of a bound operation; returns the result count or -1.
template <typename Op>
int RunOperation(lua_State* L, Op& op) noexcept {
    using Sig = typename CallableSignature<decltype(op.fn)>::S;
    using Args = typename Sig::Args;
    using Defs = decltype(op.defaults);
    constexpr auto seq = std::make_index_sequence<std::tuple_size_v<Args>>();
    try {
        using S = Shape<Args, Defs>;
        int top = lua_gettop(L);
        if (top > S::kMaxArgs) lua_settop(L, top = S::kMaxArgs);
        return InvokeWith<decltype(op.fn), typename Sig::Result, Args>(L, top, 1, op.name, op.fn, op.defaults, seq);
    } catch (const ScriptError& e) {
        return FailWith(e.what());
    } catch (const std::exception& e) {
        return FailWith("'" + op.name + "' failed: " + e.what());
    } catch (...) {
        return FailWith("'" + op.name + "' failed");
    }
}

template <typename Op>
int OperationEntry(lua_State* L) {
    Op* op = static_cast<Op*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = RunOperation(L, *op);
    if (n < 0) return RaisePending(L);
    return n;
}

// Pushes a C closure owning a copy of `value` as its first upvalue.
template <typename V>
void PushOwningClosure(lua_State* L, V&& value, lua_CFunction entry) {
    using D = std::decay_t<V>;
    void* mem = lua_newuserdatauv(L, sizeof(D), 0);
    new (mem) D(std::forward<V>(value));
    if constexpr (!std::is_trivially_destructible_v<D>) {
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, [](lua_State* L) -> int {
            static_cast<D*>(lua_touserdata(L, 1))->~D();
            return 0;
        });
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
    }
    lua_pushcclosure(L, entry, 1);
}

template <typename F, typename Defs = NoDefaults>
void PushOperation(lua_State* L, std::string name, F fn, Defs defaults = {}) {
    using Op = Operation<F, Defs>;
    PushOwningClosure(L, Op{std::move(name), std::move(fn), std::move(defaults)}, &OperationEntry<Op>);
}

// An overload set: each candidate is tried in order against the arguments.
struct OverloadCandidate {
    bool (*matches)(lua_State* L, void* op);
    int (*run)(lua_State* L, void* op);
    void* op;
};

template <typename Op>
bool CandidateMatches(lua_State* L, void* op) {
    using Sig = typename CallableSignature<decltype(static_cast<Op*>(op)->fn)>::S;
    using Args = typename Sig::Args;
    return Matches<Args, decltype(static_cast<Op*>(op)->defaults)>(L, 1,
                                                                   std::make_index_sequence<std::tuple_size_v<Args>>());
}
template <typename Op>
int CandidateRun(lua_State* L, void* op) {
    return RunOperation(L, *static_cast<Op*>(op));
}

}  // namespace detail

template <typename F, typename Defs = NoDefaults>
struct OverloadT {
    F fn;
    Defs defaults;
};
template <typename F, typename Defs = NoDefaults>
OverloadT<F, Defs> Overload(F fn, Defs defaults = {}) {
    return {std::move(fn), std::move(defaults)};
}

namespace detail {
struct OverloadSet {
    std::string name;
    std::vector<OverloadCandidate> candidates;
    std::vector<std::function<void()>> destroy;
    ~OverloadSet() {
        for (auto& d : destroy) d();
    }
};
int RunOverloads(lua_State* L, OverloadSet& set) noexcept;
int OverloadEntry(lua_State* L);

template <typename... O>
void PushOverloads(lua_State* L, const std::string& name, O&&... overloads) {
    void* mem = lua_newuserdatauv(L, sizeof(OverloadSet), 0);
    auto* set = new (mem) OverloadSet();
    set->name = name;
    auto add = [&](auto&& o) {
        using Op = Operation<decltype(o.fn), decltype(o.defaults)>;
        auto* op = new Op{name, std::move(o.fn), std::move(o.defaults)};
        set->candidates.push_back({&CandidateMatches<Op>, &CandidateRun<Op>, op});
        set->destroy.push_back([op] { delete op; });
    };
    (add(std::forward<O>(overloads)), ...);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, [](lua_State* L) -> int {
        static_cast<OverloadSet*>(lua_touserdata(L, 1))->~OverloadSet();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &OverloadEntry, 1);
}

// Property accessors live in a per-class table; __index and __newindex call
// them directly, without a Lua call.
struct Accessor {
    virtual ~Accessor() = default;
    // Pushes the value of the object at `self` (0: class-level); -1 on failure.
    virtual int Get(lua_State* L, int self) noexcept = 0;
    // Sets from the value at `value`; -1 on failure. Null means read-only.
    virtual bool CanSet() const = 0;
    virtual int Set(lua_State* L, int self, int value) noexcept = 0;
    std::string name;
};

template <typename T, typename G, typename S>
struct InstanceAccessor final : Accessor {
    G get;
    S set;
    InstanceAccessor(G g, S s) : get(std::move(g)), set(std::move(s)) {}
    int Get(lua_State* L, int self) noexcept override {
        try {
            T* object = CheckObject<T>(L, self);
            return PushResult<decltype(std::invoke(get, *object))>(L, std::invoke(get, *object));
        } catch (const std::exception& e) {
            return FailWith(name + ": " + e.what());
        }
    }
    bool CanSet() const override { return !std::is_same_v<S, std::nullptr_t>; }
    int Set(lua_State* L, int self, int value) noexcept override {
        if constexpr (std::is_same_v<S, std::nullptr_t>) {
            return -1;
        } else {
            try {
                T* object = CheckObject<T>(L, self);
                using V = std::tuple_element_t<1, typename CallableSignature<S>::S::Args>;
                if (!Arg<V>::Is(L, value)) throw ScriptError(BadArgument(L, value, name, Arg<V>::Name()));
                auto stored = Arg<V>::Read(L, value);
                std::invoke(set, *object, Arg<V>::Pass(stored));
                return 0;
            } catch (const std::exception& e) {
                return FailWith(name + ": " + e.what());
            }
        }
    }
};

template <typename G, typename S>
struct StaticAccessor final : Accessor {
    G get;
    S set;
    StaticAccessor(G g, S s) : get(std::move(g)), set(std::move(s)) {}
    int Get(lua_State* L, int) noexcept override {
        try {
            return PushResult<decltype(get())>(L, get());
        } catch (const std::exception& e) {
            return FailWith(name + ": " + e.what());
        }
    }
    bool CanSet() const override { return !std::is_same_v<S, std::nullptr_t>; }
    int Set(lua_State* L, int, int value) noexcept override {
        if constexpr (std::is_same_v<S, std::nullptr_t>) {
            return -1;
        } else {
            try {
                using V = std::tuple_element_t<0, typename CallableSignature<S>::S::Args>;
                if (!Arg<V>::Is(L, value)) throw ScriptError(BadArgument(L, value, name, Arg<V>::Name()));
                auto stored = Arg<V>::Read(L, value);
                set(Arg<V>::Pass(stored));
                return 0;
            } catch (const std::exception& e) {
                return FailWith(name + ": " + e.what());
            }
        }
    }
};

// Stores the accessor (a userdata at the top) under `name` in the class's
// instance (isStatic false) or class-level accessor table; pops it.
void AddAccessor(lua_State* L, const ClassInfo* cls, const char* name, bool isStatic);

template <typename A>
void PushAccessor(lua_State* L, A&& accessor) {
    using D = std::decay_t<A>;
    void* mem = lua_newuserdatauv(L, sizeof(D), 0);
    new (mem) D(std::forward<A>(accessor));
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, [](lua_State* L) -> int {
        static_cast<D*>(lua_touserdata(L, 1))->~D();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
}

// Creates (or finds) the class table and metatable of `cls` in this
// environment and leaves the class table on the stack.
void BeginClass(lua_State* L, ClassInfo* cls, const char* name, const ClassInfo* base);
// Sets class[name] = value at the top (pops it).
void SetClassMember(lua_State* L, const ClassInfo* cls, const char* name);

}  // namespace detail

// The declaration of a class for scripts. Each call adds to the class's
// global table (`ClassName`) in the environment of L.
template <typename T>
class Class {
public:
    Class(lua_State* L, const char* name) : L_(L) { detail::BeginClass(L, &InfoOf<T>(), name, nullptr); lua_pop(L, 1); }

    // Declares T's base class (already registered): its operations and
    // properties reach T's objects, and T's objects are accepted as a B.
    template <typename B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T>);
        ClassInfo& info = InfoOf<T>();
        info.base = &InfoOf<B>();
        info.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        detail::BeginClass(L_, &info, info.name.c_str(), info.base);
        lua_pop(L_, 1);
        return *this;
    }

    // obj:Op(...): a member function, or a callable whose first parameter is T& / T*.
    template <typename F, typename Defs = NoDefaults>
    Class& Method(const char* name, F fn, Defs defaults = {}) {
        detail::PushOperation(L_, Qualified(name), std::move(fn), std::move(defaults));
        detail::SetClassMember(L_, &InfoOf<T>(), name);
        return *this;
    }
    // ClassName.Op(...).
    template <typename F, typename Defs = NoDefaults>
    Class& Static(const char* name, F fn, Defs defaults = {}) {
        return Method(name, std::move(fn), std::move(defaults));
    }
    // One name, several signatures, chosen by argument count and types.
    template <typename... O>
    Class& Overloads(const char* name, O... overloads) {
        detail::PushOverloads(L_, Qualified(name), std::move(overloads)...);
        detail::SetClassMember(L_, &InfoOf<T>(), name);
        return *this;
    }

    // A data member, read-write (read-only when `readOnly`).
    template <typename V>
    Class& Field(const char* name, V T::*member, bool readOnly = false) {
        auto get = [member](T& o) -> V { return o.*member; };
        if (readOnly) return AddInstance(name, get, nullptr);
        auto set = [member](T& o, V v) { o.*member = std::move(v); };
        return AddInstance(name, get, set);
    }
    // A property from a getter (member or callable taking T&) and an optional setter.
    template <typename G>
    Class& Property(const char* name, G get) {
        return AddInstance(name, WrapGetter(get), nullptr);
    }
    template <typename G, typename S>
    Class& Property(const char* name, G get, S set) {
        return AddInstance(name, WrapGetter(get), WrapSetter(set));
    }

    // Class-level data and properties.
    template <typename V>
    Class& StaticField(const char* name, V* variable, bool readOnly = false) {
        auto get = [variable]() -> V& { return *variable; };
        if (readOnly) return AddStatic(name, get, nullptr);
        return AddStatic(name, get, [variable](V v) { *variable = std::move(v); });
    }
    template <typename G>
    Class& StaticProperty(const char* name, G get) {
        return AddStatic(name, std::move(get), nullptr);
    }
    template <typename G, typename S>
    Class& StaticProperty(const char* name, G get, S set) {
        return AddStatic(name, std::move(get), std::move(set));
    }
    // ClassName.Instance.
    template <typename G>
    Class& Singleton(G get) {
        return AddStatic("Instance", std::move(get), nullptr);
    }

    // ClassName.EnumName.Member = integer.
    template <typename E>
    Class& Enum(const char* name, std::initializer_list<std::pair<const char*, E>> members) {
        lua_createtable(L_, 0, static_cast<int>(members.size()));
        for (auto& [member, value] : members) {
            Stack<E>::Push(L_, value);
            lua_setfield(L_, -2, member);
        }
        detail::SetClassMember(L_, &InfoOf<T>(), name);
        return *this;
    }
    // A constant: ClassName.name = value.
    template <typename V>
    Class& Constant(const char* name, const V& value) {
        lua::Push(L_, value);
        detail::SetClassMember(L_, &InfoOf<T>(), name);
        return *this;
    }

    // ClassName.New(...) and ClassName(...): an object that scripts own.
    template <typename... A>
    Class& Constructor() {
        return Factory([](A... args) { return T(std::forward<A>(args)...); });
    }
    // Construction through a callable (returning T by value, or T* for
    // objects owned elsewhere).
    template <typename F, typename Defs = NoDefaults>
    Class& Factory(F make, Defs defaults = {}) {
        return Method("New", std::move(make), std::move(defaults));
    }

private:
    std::string Qualified(const char* name) const { return InfoOf<T>().name + "." + name; }

    template <typename G>
    static auto WrapGetter(G get) {
        if constexpr (std::is_member_function_pointer_v<G>)
            return [get](T& o) -> decltype(auto) { return (o.*get)(); };
        else
            return get;
    }
    template <typename S>
    static auto WrapSetter(S set) {
        if constexpr (std::is_member_function_pointer_v<S>) {
            using V = std::tuple_element_t<1, typename detail::Signature<S>::Args>;
            return [set](T& o, V v) { (o.*set)(std::forward<V>(v)); };
        } else {
            return set;
        }
    }
    template <typename G, typename S>
    Class& AddInstance(const char* name, G get, S set) {
        detail::InstanceAccessor<T, G, S> acc(std::move(get), std::move(set));
        acc.name = Qualified(name);
        detail::PushAccessor(L_, std::move(acc));
        detail::AddAccessor(L_, &InfoOf<T>(), name, false);
        return *this;
    }
    template <typename G, typename S>
    Class& AddStatic(const char* name, G get, S set) {
        detail::StaticAccessor<G, S> acc(std::move(get), std::move(set));
        acc.name = Qualified(name);
        detail::PushAccessor(L_, std::move(acc));
        detail::AddAccessor(L_, &InfoOf<T>(), name, true);
        return *this;
    }

    lua_State* L_;
};

// A std::function handed to scripts: the Lua function it came from, or a
// callable closure around a C++ function.
template <typename R, typename... A>
void Stack<std::function<R(A...)>>::Push(lua_State* L, const F& f) {
    if (!f) {
        lua_pushnil(L);
    } else if (auto* cb = f.template target<detail::LuaCallback<R(A...)>>()) {
        cb->fn.Push(L);
    } else {
        detail::PushOperation(L, "callback", f);
    }
}

// ---------------------------------------------------------------------------
// Hot patch: C++ operations that honour a script replacement look it up here.

// Pushes the installed replacement of `className`.`op` and returns true, or
// returns false with nothing pushed.
bool FindPatch(lua_State* L, const char* className, const char* op);
// Whether any patch is installed in this environment (a cheap first test).
bool AnyPatch(lua_State* L);
// Installs (fn at `fnIndex`) or, for nil there, removes a patch.
bool SetPatch(lua_State* L, const char* className, const char* op, int fnIndex);

// Whether the value at `index` is nil or a destroyed object.
bool IsNull(lua_State* L, int index);

// Opens the bridge's script helpers in L: the `cove` table (IsNull,
// HotPatch) and `OrderedMap`.
void OpenBridge(lua_State* L);

// The shape of an expected failure for scripts: (text, nil) or (nil, reason).
using TextOrReason = std::tuple<std::optional<std::string>, std::optional<std::string>>;

// Runs `f(std::string* reason)`, an operation that returns its text or none
// and fills the reason, and gives its outcome in that shape.
template <typename F>
TextOrReason CallForTextOrReason(F&& f) {
    std::string reason;
    std::optional<std::string> out = f(&reason);
    if (out) return {std::move(out), std::nullopt};
    return {std::nullopt, std::move(reason)};
}

}  // namespace cove::lua

/*
 * Moves values between C++ and the Lua stack, with the conversion chosen at compile time from the
 * C++ type. The free Push sends pointers to bound classes to PushObject and nearly everything else
 * to a Stack specialisation; containers call Push again for their elements, so nested types work.
 * Reading takes two steps: Is looks at the value without throwing, then Get converts it and mostly
 * relies on Is having passed. For tables Is checks only the outer type, so elements are judged
 * inside Get. Functions are kept as references and can be wrapped into std::function objects that
 * report script errors instead of passing them on.
 */
#pragma once
// Part of the binding layer; binding files include bridge/lua_bind.h.
#include "bridge/bind/objects.h"

namespace cove::lua {

// ---------------------------------------------------------------------------
// Value conversions: Stack<T> pushes, tests and reads one value.

// Insertion-ordered string map (base/ordered_map.h); scripts see an OrderedMap.
using cove::OrderedMap;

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
    // False marks T as a bound class. A specialisation that leaves out its own true value would be
    // taken for one by kIsObjectType, and pointers to it would go to PushObject.
    static constexpr bool kValueType = false;
    static void Push(lua_State* L, const T& v);
    static bool Is(lua_State* L, int i);
    static const T& Get(lua_State* L, int i);
    static const char* Name() { return InfoOf<T>().name.c_str(); }
};

// Reading kValueType instantiates Stack<T>, so a type's specialisation must be declared before
// this is first asked about it. std::string is a class too, but its specialisation makes the
// answer false.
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
    // A signed T as wide as lua_Integer holds every value; a narrower one is compared with both
    // limits. For int8_t, 127 fits and 200 does not.
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) >= sizeof(lua_Integer)) return true;
        else return v >= static_cast<lua_Integer>(std::numeric_limits<T>::min()) &&
                    v <= static_cast<lua_Integer>(std::numeric_limits<T>::max());
    } else {
        // Negatives must go first: the comparison below is unsigned, where -1 would turn into the
        // largest value. For uint8_t, 255 fits, while 256 and -1 do not.
        if (v < 0) return false;
        if constexpr (sizeof(T) >= sizeof(lua_Integer)) return true;
        else return static_cast<std::make_unsigned_t<lua_Integer>>(v) <= std::numeric_limits<T>::max();
    }
}

template <typename T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    // Stricter than TryGet: the string "5" is refused here although Lua could convert it. A float
    // passes when it has an exact integer value, so 3.0 is accepted and 3.5 is not.
    static bool Is(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) return false;
        int ok = 0;
        lua_Integer v = lua_tointegerx(L, i, &ok);
        return ok != 0 && FitsInteger<T>(v);
    }
    // Checks nothing: a value that does not convert reads as 0, and one too large for T is
    // narrowed. Call Is first, or use TryGet.
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tointegerx(L, i, nullptr)); }
    // One call on the hot path; like the standard library, numeric strings convert.
    static bool TryGet(lua_State* L, int i, T& out) {
        // The output is written even on failure, so use it only when the result is true. Reading
        // 300 into a uint8_t leaves 44 there and returns false.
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
    // Numeric strings such as "1.5" convert here but fail Is. For float, the value is rounded from
    // lua_Number to the narrower type, and that does not count as failure.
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
    // Tests only for an integral number; it is not matched against the enumerators.
    static bool Is(lua_State* L, int i) { return Stack<lua_Integer>::Is(L, i); }
    static T Get(lua_State* L, int i) { return static_cast<T>(static_cast<U>(lua_tointegerx(L, i, nullptr))); }
    static const char* Name() { return "integer (enum)"; }
};

template <>
struct Stack<std::string> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    // Numbers pass because lua_tolstring converts them. It does so in place, so after Get the
    // stack slot holds a string instead of the number.
    static bool Is(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TSTRING || t == LUA_TNUMBER;
    }
    // Needs a value that passed Is, since lua_tolstring returns null for other types. The length
    // is taken from Lua, so zero bytes inside the text are kept.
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
    // The view points into Lua's own string and is valid only while Lua still holds that string.
    // Copy it before keeping it beyond the current call.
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
    // Lua owns the returned memory, as with string_view. The length is lost, so a reader that
    // stops at a zero byte sees only the text before it.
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
    // Unlike text, a number is refused here, so its decimal digits are never taken for bytes.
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
    // Only declared here, like the other container conversions: the bodies call lua::Push, and a
    // qualified name must already be declared where the template is defined.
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

// Shared by std::map and std::unordered_map with string keys; M is the whole map type, from which
// the element type is taken.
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
    // Accepts a plain table as well as a script OrderedMap; Get tells them apart.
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
    // Nil or a missing argument counts as a function, so callback parameters can be left out; Get
    // turns them into an empty Function.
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
    // Holding the Function here ties the script function's reference to the life of the
    // std::function and its copies.
    Function fn;
    // The C++ caller is not told of a script failure: the error is printed and the caller goes on.
    // With a result type, a failed call or a result that does not convert yields R{}, such as 0
    // for int, so R must be default constructible.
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
        // Nil must become an empty std::function. Wrapping an empty Function would give a callback
        // that tests as set but does nothing.
        if (lua_isnoneornil(L, i)) return F();
        return F(detail::LuaCallback<R(A...)>{Function(L, i)});
    }
    static const char* Name() { return "function"; }
};

template <typename T, typename E>
void Stack<T, E>::Push(lua_State* L, const T& v) {
    // The temporary copy is moved into the userdata, so later changes to v do not reach the
    // script's object, nor the reverse.
    PushOwned(L, T(v));
}
template <typename T, typename E>
bool Stack<T, E>::Is(lua_State* L, int i) {
    // Also true for a destroyed object of the class, so Get can still throw after this has passed.
    return IsObject<T>(L, i);
}
template <typename T, typename E>
const T& Stack<T, E>::Get(lua_State* L, int i) {
    // No copy is made: the reference points at the object behind the userdata and must not outlive
    // it. Nil is not allowed by this call, so it throws and the dereference never meets a null
    // pointer. Derived classes are accepted and cast to T.
    return *CheckObject<T>(L, i);
}

// Pushes any C++ value the bridge knows: objects by pointer or reference
// keep their identity, everything else converts through Stack.
template <typename V>
void Push(lua_State* L, V&& v) {
    using D = std::remove_cvref_t<V>;
    // Const is stripped for both the test and the call, so const T* and T* reach the same class
    // record. A const char* does not match, as char is no class, and goes on to its Stack
    // specialisation. A null object pointer becomes nil in PushObject.
    if constexpr (std::is_pointer_v<D> && kIsObjectType<std::remove_cv_t<std::remove_pointer_t<D>>>) {
        PushObject(L, const_cast<std::remove_cv_t<std::remove_pointer_t<D>>*>(v));
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        lua_pushnil(L);
    } else if constexpr (std::is_array_v<std::remove_reference_t<V>>) {
        // For string literals: D is still an array type here, such as char[3] for "ab", and has no
        // Stack specialisation. The text ends at its first zero byte.
        lua_pushstring(L, v);
    } else {
        // A bound class passed as an object rather than a pointer ends here and is copied by the
        // primary template. Pass a pointer to let scripts see the same object.
        Stack<D>::Push(L, v);
    }
}

// --- container conversions ---
template <typename T>
void Stack<std::optional<T>>::Push(lua_State* L, const std::optional<T>& v) {
    // The qualified name is needed: inside this member, plain Push would find Stack's own Push
    // instead of the free function.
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
        // Pops the item and stores it from index 1 up. An item pushed as nil, such as an empty
        // optional, leaves a hole while later items keep their places.
        lua_rawseti(L, -2, ++n);
    }
}
template <typename T>
std::vector<T> Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>>::Get(lua_State* L, int i) {
    // The index is made absolute because the loop pushes values: a relative -1 would then name the
    // item instead of the table.
    i = lua_absindex(L, i);
    std::vector<T> out;
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
    out.reserve(static_cast<size_t>(n));
    for (lua_Integer k = 1; k <= n; ++k) {
        lua_rawgeti(L, i, k);
        bool ok = Stack<T>::Is(L, -1);
        if (!ok) {
            // The message is built while the bad item is still on the stack, which is then popped
            // before the throw. Reading {1, "x"} as integers fails with a text that starts "list
            // item 2: ".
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
        // Takes the key at -2 and the value at -1 and pops both, leaving the table on top for the
        // next round.
        lua_rawset(L, -3);
    }
}
template <typename M>
M StringMapStack<M>::Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    M out;
    lua_pushnil(L);
    while (lua_next(L, i)) {
        // Entries with another key type or an unsuitable value are skipped, where a list would
        // throw: {a=1, b="x", [3]=4} read as integers gives only a=1. The key's type is tested
        // before lua_tolstring, which would change a numeric key in place and confuse lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && Stack<T>::Is(L, -1)) {
            size_t n = 0;
            const char* k = lua_tolstring(L, -2, &n);
            out.emplace(std::string(k, n), Stack<T>::Get(L, -1));
        }
        // Only the value is popped; lua_next needs the key to find the next entry, and pops it
        // itself.
        lua_pop(L, 1);
    }
    return out;
}

template <typename T>
void Stack<OrderedMap<T>>::Push(lua_State* L, const OrderedMap<T>& m) {
    detail::NewOrderedMap(L);
    // The map's absolute index stays right while each value is pushed above it; OrderedMapSet pops
    // that value again.
    int map = lua_gettop(L);
    for (const auto& [k, v] : m) {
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
        // The key list and the value table lie next to each other on the stack, and both stay
        // there until the loop ends.
        int values = keys + 1;
        for (lua_Integer k = 1; k <= n; ++k) {
            if (lua_rawgeti(L, keys, k) != LUA_TSTRING) {
                lua_pop(L, 1);
                continue;
            }
            std::string key = Stack<std::string>::Get(L, -1);
            // Replaces the key on the stack with its value, so one pop clears the round. The key
            // was copied to a std::string before this, as its slot is overwritten.
            lua_rawget(L, values);
            if (Stack<T>::Is(L, -1)) out.Set(key, Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        return out;
    }
    // A plain table has no defined order, so it is read through std::map and the entries are set
    // in sorted key order: {b=1, a=2} gives a, then b.
    for (auto& [k, v] : StringMapStack<std::map<std::string, T>>::Get(L, i)) out.Set(k, std::move(v));
    return out;
}

}  // namespace cove::lua

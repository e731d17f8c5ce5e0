#pragma once
// Part of the binding layer; binding files include bridge/lua_bind.h.
#include <span>

#include "bridge/api_catalog.h"
#include "bridge/bind/calls.h"

namespace cove::lua {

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
    static constexpr int kMaxArgs = (0 + ... + (Arg<P>::kConsumes ? 1 : 0));
    // Whether the parameter may be left out: it has a default or is optional.
    static constexpr bool MayOmit(int param) { return param >= kParams - kDefaults || kOptional[param]; }
    // Computed from the packs rather than the arrays above: the class is not
    // complete yet while its static initialisers run.
    static constexpr int kMinArgs = [] {
        constexpr bool consumes[] = {Arg<P>::kConsumes..., false};
        constexpr bool optional[] = {Arg<P>::kOptional..., false};
        int need = (0 + ... + (Arg<P>::kConsumes ? 1 : 0));
        for (int k = kParams - 1; k >= 0; --k) {
            if (!consumes[k]) continue;
            if (!(k >= kParams - kDefaults || optional[k])) break;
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

// A value assigned to a field or property, converted as method arguments
// are (numeric strings included). The accessor's error names the field.
template <typename V>
typename Arg<V>::Storage ReadAssigned(lua_State* L, int value) {
    using D = std::remove_cvref_t<V>;
    if constexpr (!Arg<V>::kObject && requires(D& out) { Stack<D>::TryGet(L, value, out); }) {
        D out{};
        if (Stack<D>::TryGet(L, value, out)) return out;
    }
    if (!Arg<V>::Is(L, value)) throw ScriptError(DescribeExpected(L, value, Arg<V>::Name()));
    return Arg<V>::Read(L, value);
}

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
                auto stored = ReadAssigned<V>(L, value);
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
                auto stored = ReadAssigned<V>(L, value);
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

// --- the names the API catalog (bridge/api_catalog.h) shows ---

// The kind of a parameter or value as scripts see it: a class name for bound
// objects, the value kind otherwise ("string", "integer", ...).
template <typename P>
std::string KindOf() {
    using A = Arg<P>;
    if constexpr (A::kObject) {
        const std::string& name = InfoOf<typename A::Obj>().name;
        return name.empty() ? "object" : name;
    } else {
        const char* name = A::Name();
        return name && *name ? name : "value";
    }
}

template <typename R>
std::string ResultKind() {
    if constexpr (std::is_void_v<R>) return "";
    else return KindOf<std::remove_cvref_t<R>>();
}

template <typename T, typename Args>
constexpr bool TakesSelf() {
    if constexpr (std::tuple_size_v<Args> == 0) {
        return false;
    } else {
        using P0 = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<std::tuple_element_t<0, Args>>>>;
        return std::is_class_v<P0> && std::is_base_of_v<P0, T>;
    }
}

template <typename Args, typename Defs, size_t... K>
std::vector<std::string> ArgKinds(size_t skip, std::index_sequence<K...>) {
    using S = Shape<Args, Defs>;
    std::vector<std::string> kinds;
    [[maybe_unused]] auto add = [&](size_t k, bool consumes, std::string kind, bool mayOmit) {
        if (k < skip || !consumes) return;
        kinds.push_back(mayOmit ? kind + "?" : kind);
    };
    (add(K, Arg<std::tuple_element_t<K, Args>>::kConsumes, KindOf<std::tuple_element_t<K, Args>>(),
         S::MayOmit(static_cast<int>(K))),
     ...);
    return kinds;
}

// An operation's catalog entry; `kind` "method" becomes "function" when the
// callable takes no object of the class first.
template <typename T, typename F, typename Defs>
ApiMember DescribeOperation(const char* name, std::string kind) {
    using Sig = typename CallableSignature<F>::S;
    using Args = typename Sig::Args;
    constexpr bool self = TakesSelf<T, Args>();
    if (kind == "method" && !self) kind = "function";
    ApiMember member;
    member.name = name;
    member.kind = std::move(kind);
    member.args =
        ArgKinds<Args, Defs>(member.kind == "method" ? 1 : 0, std::make_index_sequence<std::tuple_size_v<Args>>());
    member.type = ResultKind<typename Sig::Result>();
    return member;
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
    Class(lua_State* L, const char* name) : L_(L) {
        detail::BeginClass(L, &InfoOf<T>(), name, nullptr);
        lua_pop(L, 1);
        ApiCatalog::NoteClass(name);
    }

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
        ApiCatalog::NoteBase(info.name, info.base->name);
        return *this;
    }

    // obj:Op(...): a member function, or a callable whose first parameter is T& / T*.
    template <typename F, typename Defs = NoDefaults>
    Class& Method(const char* name, F fn, Defs defaults = {}) {
        return AddOperation(name, "method", std::move(fn), std::move(defaults));
    }
    // ClassName.Op(...).
    template <typename F, typename Defs = NoDefaults>
    Class& Static(const char* name, F fn, Defs defaults = {}) {
        return AddOperation(name, "function", std::move(fn), std::move(defaults));
    }
    // One name, several signatures, chosen by argument count and types.
    template <typename... O>
    Class& Overloads(const char* name, O... overloads) {
        if (ApiCatalog::Recording()) {
            std::vector<ApiMember> forms{
                detail::DescribeOperation<T, decltype(overloads.fn), decltype(overloads.defaults)>(name, "method")...};
            ApiMember member = forms.front();
            member.args.clear();
            for (const ApiMember& form : forms) {
                std::string line;
                for (const std::string& arg : form.args) line += (line.empty() ? "" : ", ") + arg;
                member.args.push_back("(" + line + ")");
            }
            member.kind += " (overloads)";
            ApiCatalog::NoteMember(InfoOf<T>().name, std::move(member));
        }
        detail::PushOverloads(L_, Qualified(name), std::move(overloads)...);
        detail::SetClassMember(L_, &InfoOf<T>(), name);
        return *this;
    }

    // A data member, read-write (read-only when `readOnly`).
    template <typename V>
    Class& Field(const char* name, V T::*member, bool readOnly = false) {
        if (ApiCatalog::Recording()) NoteValue(name, "field", detail::KindOf<V>(), readOnly);
        auto get = [member](T& o) -> V { return o.*member; };
        if (readOnly) return AddInstance(name, get, nullptr);
        auto set = [member](T& o, V v) { o.*member = std::move(v); };
        return AddInstance(name, get, set);
    }
    // A property from a getter (member or callable taking T&) and an optional setter.
    template <typename G>
    Class& Property(const char* name, G get) {
        if (ApiCatalog::Recording()) NoteValue(name, "property", GetterKind(WrapGetter(get)), true);
        return AddInstance(name, WrapGetter(get), nullptr);
    }
    template <typename G, typename S>
    Class& Property(const char* name, G get, S set) {
        if (ApiCatalog::Recording()) NoteValue(name, "property", GetterKind(WrapGetter(get)), false);
        return AddInstance(name, WrapGetter(get), WrapSetter(set));
    }

    // Class-level data and properties.
    template <typename V>
    Class& StaticField(const char* name, V* variable, bool readOnly = false) {
        if (ApiCatalog::Recording()) NoteValue(name, "static field", detail::KindOf<V>(), readOnly);
        auto get = [variable]() -> V& { return *variable; };
        if (readOnly) return AddStatic(name, get, nullptr);
        return AddStatic(name, get, [variable](V v) { *variable = std::move(v); });
    }
    template <typename G>
    Class& StaticProperty(const char* name, G get) {
        if (ApiCatalog::Recording()) NoteValue(name, "static property", StaticGetterKind(get), true);
        return AddStatic(name, std::move(get), nullptr);
    }
    template <typename G, typename S>
    Class& StaticProperty(const char* name, G get, S set) {
        if (ApiCatalog::Recording()) NoteValue(name, "static property", StaticGetterKind(get), false);
        return AddStatic(name, std::move(get), std::move(set));
    }
    // ClassName.Instance.
    template <typename G>
    Class& Singleton(G get) {
        if (ApiCatalog::Recording()) NoteValue("Instance", "static property", StaticGetterKind(get), true);
        return AddStatic("Instance", std::move(get), nullptr);
    }

    // ClassName.EnumName.Member = integer.
    template <typename E>
    Class& Enum(const char* name, std::initializer_list<std::pair<const char*, E>> members) {
        return Enum<E>(name, std::span<const std::pair<const char*, E>>(members.begin(), members.size()));
    }
    template <typename E>
    Class& Enum(const char* name, std::span<const std::pair<const char*, E>> members) {
        if (ApiCatalog::Recording()) {
            ApiMember member{name, "enum", {}, "integer", true};
            for (auto& entry : members) member.args.push_back(entry.first);
            ApiCatalog::NoteMember(InfoOf<T>().name, std::move(member));
        }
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
        if (ApiCatalog::Recording()) NoteValue(name, "constant", detail::KindOf<V>(), true);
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
        return AddOperation("New", "constructor", std::move(make), std::move(defaults));
    }

private:
    template <typename F, typename Defs>
    Class& AddOperation(const char* name, const char* kind, F fn, Defs defaults) {
        if (ApiCatalog::Recording())
            ApiCatalog::NoteMember(InfoOf<T>().name, detail::DescribeOperation<T, F, Defs>(name, kind));
        detail::PushOperation(L_, Qualified(name), std::move(fn), std::move(defaults));
        detail::SetClassMember(L_, &InfoOf<T>(), name);
        return *this;
    }
    void NoteValue(const char* name, const char* kind, std::string type, bool readOnly) {
        ApiCatalog::NoteMember(InfoOf<T>().name, {name, kind, {}, std::move(type), readOnly});
    }
    template <typename G>
    static std::string GetterKind(const G&) {
        return detail::ResultKind<std::invoke_result_t<G&, T&>>();
    }
    template <typename G>
    static std::string StaticGetterKind(const G&) {
        return detail::ResultKind<std::invoke_result_t<G&>>();
    }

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

}  // namespace cove::lua

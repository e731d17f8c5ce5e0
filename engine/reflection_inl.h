#pragma once
// The builder behind COVE_REGISTER_COMPONENT and the conversions between
// C++ field types and FieldValue.
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

namespace detail {

template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};

template <typename M>
constexpr FieldType FieldTypeOf() {
    if constexpr (std::is_same_v<M, bool>)
        return FieldType::Bool;
    else if constexpr (std::is_enum_v<M> || std::is_integral_v<M>)
        return FieldType::Int;
    else if constexpr (std::is_floating_point_v<M>)
        return FieldType::Float;
    else if constexpr (std::is_same_v<M, std::string>)
        return FieldType::String;
    else if constexpr (std::is_same_v<M, Vec2>)
        return FieldType::Vec2;
    else if constexpr (std::is_same_v<M, Vec3>)
        return FieldType::Vec3;
    else if constexpr (std::is_same_v<M, Vec4>)
        return FieldType::Vec4;
    else if constexpr (std::is_same_v<M, Color>)
        return FieldType::Color;
    else if constexpr (std::is_same_v<M, Rect>)
        return FieldType::Rect;
    else if constexpr (std::is_same_v<M, Ref<Node>>)
        return FieldType::NodeRef;
    else if constexpr (IsRef<M>::value)
        return FieldType::ComponentRef;
    else if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Element;
        if constexpr (std::is_same_v<E, std::string>)
            return FieldType::StringList;
        else if constexpr (std::is_same_v<E, AnimationCurve>)
            return FieldType::CurveList;
        else if constexpr (std::is_floating_point_v<E>)
            return FieldType::FloatList;
        else {
            static_assert(std::is_integral_v<E> && !std::is_same_v<E, bool>, "unsupported list element type");
            return FieldType::IntList;
        }
    } else {
        static_assert(sizeof(M) == 0, "unsupported reflected field type");
        return FieldType::Int;
    }
}

template <typename I>
bool FitInteger(int64_t v, I& out) {
    if constexpr (std::is_unsigned_v<I>) {
        if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<I>::max()) return false;
    } else {
        if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) return false;
    }
    out = static_cast<I>(v);
    return true;
}

// Integers given as doubles must be whole.
inline bool AsInteger(const FieldValue& v, int64_t& out) {
    if (auto* i = std::get_if<int64_t>(&v)) {
        out = *i;
        return true;
    }
    if (auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d) || std::floor(*d) != *d || std::fabs(*d) > 9.2e18) return false;
        out = static_cast<int64_t>(*d);
        return true;
    }
    return false;
}

inline bool AsNumber(const FieldValue& v, double& out) {
    if (auto* d = std::get_if<double>(&v)) {
        out = *d;
        return true;
    }
    if (auto* i = std::get_if<int64_t>(&v)) {
        out = static_cast<double>(*i);
        return true;
    }
    return false;
}

template <typename M>
FieldValue ToValue(const M& m) {
    if constexpr (std::is_same_v<M, bool>)
        return m;
    else if constexpr (std::is_enum_v<M>)
        return static_cast<int64_t>(m);
    else if constexpr (std::is_integral_v<M>)
        return static_cast<int64_t>(m);
    else if constexpr (std::is_floating_point_v<M>)
        return static_cast<double>(m);
    else if constexpr (std::is_same_v<M, Ref<Node>>)
        return m;
    else if constexpr (IsRef<M>::value)
        return Ref<Component>(m);
    else if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Element;
        if constexpr (std::is_same_v<E, std::string> || std::is_same_v<E, AnimationCurve>)
            return m;
        else if constexpr (std::is_floating_point_v<E>)
            return FloatList(m.begin(), m.end());
        else
            return IntList(m.begin(), m.end());
    } else
        return m;
}

template <typename M>
bool FromValue(const FieldValue& v, M& out) {
    if constexpr (std::is_same_v<M, bool>) {
        if (auto* b = std::get_if<bool>(&v)) return out = *b, true;
        return false;
    } else if constexpr (std::is_enum_v<M>) {
        int64_t i;
        std::underlying_type_t<M> u;
        if (!AsInteger(v, i) || !FitInteger(i, u)) return false;
        out = static_cast<M>(u);
        return true;
    } else if constexpr (std::is_integral_v<M>) {
        int64_t i;
        return AsInteger(v, i) && FitInteger(i, out);
    } else if constexpr (std::is_floating_point_v<M>) {
        double d;
        if (!AsNumber(v, d)) return false;
        out = static_cast<M>(d);
        return true;
    } else if constexpr (std::is_same_v<M, Ref<Node>>) {
        if (std::holds_alternative<std::monostate>(v)) return out = {}, true;
        if (auto* r = std::get_if<Ref<Node>>(&v)) return out = *r, true;
        return false;
    } else if constexpr (IsRef<M>::value) {
        using T = typename IsRef<M>::Target;
        if (std::holds_alternative<std::monostate>(v)) return out = {}, true;
        auto* r = std::get_if<Ref<Component>>(&v);
        if (!r) return false;
        if (!r->ControlBlock()) return out = {}, true;
        Component* c = r->Get();
        if (!c) return out = M::FromControl(r->ControlBlock()), true;  // keeps "destroyed", not "none"
        auto* typed = dynamic_cast<T*>(c);
        if (!typed) return false;
        out = M(typed);
        return true;
    } else if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Element;
        if constexpr (std::is_same_v<E, std::string>) {
            if (auto* l = std::get_if<StringList>(&v)) return out = *l, true;
            return false;
        } else if constexpr (std::is_same_v<E, AnimationCurve>) {
            if (auto* l = std::get_if<CurveList>(&v)) return out = *l, true;
            return false;
        } else if constexpr (std::is_floating_point_v<E>) {
            if (auto* l = std::get_if<FloatList>(&v)) return out.assign(l->begin(), l->end()), true;
            if (auto* l = std::get_if<IntList>(&v)) return out.assign(l->begin(), l->end()), true;
            return false;
        } else {
            auto* l = std::get_if<IntList>(&v);
            if (!l) return false;
            M result;
            for (int64_t i : *l) {
                E e;
                if (!FitInteger(i, e)) return false;
                result.push_back(e);
            }
            out = std::move(result);
            return true;
        }
    } else {
        if (auto* m = std::get_if<M>(&v)) return out = *m, true;
        return false;
    }
}

template <typename T>
const ComponentType* StaticTypeOf() {
    return &T::StaticType();
}

}  // namespace detail

// Fills one ComponentType inside COVE_REGISTER_COMPONENT.
template <typename C>
class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& type) : type_(type) {}

    // A data member (of C or of a base class of C).
    template <typename M, typename Owner>
    requires std::is_base_of_v<Owner, C> TypeBuilder& Field(std::string name, M Owner::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = detail::FieldTypeOf<M>();
        if constexpr (detail::IsRef<M>::value && !std::is_same_v<M, Ref<Node>>)
            f.refTypeOf = &detail::StaticTypeOf<typename detail::IsRef<M>::Target>;
        f.get = [member](const Component& c) { return detail::ToValue<M>(static_cast<const C&>(c).*member); };
        f.set = [member](Component& c, const FieldValue& v) {
            return detail::FromValue<M>(v, static_cast<C&>(c).*member);
        };
        return Add(std::move(f));
    }

    // A property through accessors: getter(const C&) -> M, setter(C&, M);
    // a setter that returns bool refuses a value by returning false.
    template <typename M, typename Get, typename Set>
    TypeBuilder& Property(std::string name, Get getter, Set setter) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = detail::FieldTypeOf<M>();
        if constexpr (detail::IsRef<M>::value && !std::is_same_v<M, Ref<Node>>)
            f.refTypeOf = &detail::StaticTypeOf<typename detail::IsRef<M>::Target>;
        f.get = [getter](const Component& c) { return detail::ToValue<M>(getter(static_cast<const C&>(c))); };
        f.set = [setter](Component& c, const FieldValue& v) {
            M m{};
            if (!detail::FromValue<M>(v, m)) return false;
            if constexpr (std::is_same_v<std::invoke_result_t<Set, C&, M>, bool>) {
                return setter(static_cast<C&>(c), std::move(m));
            } else {
                setter(static_cast<C&>(c), std::move(m));
                return true;
            }
        };
        return Add(std::move(f));
    }

    // Inherits the fields of a reflected base class B.
    template <typename B>
    requires std::is_base_of_v<B, C> TypeBuilder& Base() {
        const ComponentType& base = B::StaticType();
        type_.base = &base;
        for (const FieldInfo& f : base.fields)
            if (!type_.Field(f.name)) type_.fields.push_back(f);
        return *this;
    }

private:
    TypeBuilder& Add(FieldInfo f) {
        for (auto& existing : type_.fields)
            if (existing.name == f.name) {
                existing = std::move(f);
                return *this;
            }
        type_.fields.push_back(std::move(f));
        return *this;
    }

    ComponentType& type_;
};

namespace detail {
template <typename C>
const ComponentType& BuildType(const char* name, void (*describe)(TypeBuilder<C>&)) {
    auto type = std::make_unique<ComponentType>();
    type->name = name;
    type->cppType = typeid(C);
    if constexpr (!std::is_abstract_v<C> && std::is_default_constructible_v<C>)
        type->create = [] { return std::unique_ptr<Component>(new C()); };
    type->isInstance = [](const Component& c) { return dynamic_cast<const C*>(&c) != nullptr; };
    TypeBuilder<C> builder(*type);
    describe(builder);
    return ComponentRegistry::Register(std::move(type));
}
}  // namespace detail

}  // namespace cove

// Inside the class body: declares the reflection accessors. Leaves the
// access at private.
//
// OverriddenTicks tells the frame loop which of FixedUpdate, Update and
// LateUpdate the class (or a base between it and Component) overrides: a
// pointer to an inherited member has the type of the class that declares
// it, so `&Class::Update` is a pointer to a Component member exactly when
// nothing below Component overrides Update.
#define COVE_COMPONENT(Class)                                                                          \
public:                                                                                                \
    static const ::cove::ComponentType& StaticType();                                                  \
    const ::cove::ComponentType& Type() const override {                                               \
        return StaticType();                                                                           \
    }                                                                                                  \
    uint8_t OverriddenTicks() const override {                                                         \
        using Inherited = void (::cove::Component::*)();                                               \
        return (std::is_same_v<decltype(&Class::FixedUpdate), Inherited> ? 0 : kFixedUpdateTick) |     \
               (std::is_same_v<decltype(&Class::Update), Inherited> ? 0 : kUpdateTick) |               \
               (std::is_same_v<decltype(&Class::LateUpdate), Inherited> ? 0 : kLateUpdateTick);        \
    }                                                                                                  \
                                                                                                       \
private:

// In the class's .cpp, inside the class's namespace, followed by the body
// that describes the fields through `type`. The type is registered by its
// class name the first time StaticType() runs: the folder's registration
// function (RegisterComponentTypes below) does that for every type that
// scenes and templates name.
#define COVE_REGISTER_COMPONENT(Class) COVE_REGISTER_COMPONENT_NAMED(Class, #Class)

// For the own types of a test or benchmark program, defined in its own object
// files: also registered by name when the program starts, so that its
// scenes can name them without a registration function.
#define COVE_REGISTER_PROGRAM_COMPONENT(Class)                                                          \
    static void CoveDescribe_##Class(::cove::TypeBuilder<Class>& type);                                \
    const ::cove::ComponentType& Class::StaticType() {                                                 \
        static const ::cove::ComponentType& t =                                                        \
            ::cove::detail::BuildType<Class>(#Class, &CoveDescribe_##Class);                           \
        return t;                                                                                      \
    }                                                                                                  \
    [[maybe_unused]] static const ::cove::ComponentType& coveRegistered_##Class = Class::StaticType(); \
    static void CoveDescribe_##Class([[maybe_unused]] ::cove::TypeBuilder<Class>& type)

#define COVE_REGISTER_COMPONENT_NAMED(Class, Name)                                                     \
    static void CoveDescribe_##Class(::cove::TypeBuilder<Class>& type);                                \
    const ::cove::ComponentType& Class::StaticType() {                                                 \
        static const ::cove::ComponentType& t =                                                        \
            ::cove::detail::BuildType<Class>(Name, &CoveDescribe_##Class);                             \
        return t;                                                                                      \
    }                                                                                                  \
    static void CoveDescribe_##Class([[maybe_unused]] ::cove::TypeBuilder<Class>& type)

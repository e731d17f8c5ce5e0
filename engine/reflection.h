#pragma once
// One reflection declaration per component type. It names the type, makes
// instances, and lists the fields with their value type and a getter and
// setter. The scene and template loader, the tree copy and the script
// bindings all read it.
//
// Declaring a component:
//
//     // ui_login.h
//     class UILogin : public Component {
//         COVE_COMPONENT(UILogin)
//     public:
//         std::string m_Title;
//         Ref<InputField> m_Input;
//     };
//
//     // ui_login.cpp
//     COVE_REGISTER_COMPONENT(UILogin) {
//         type.Field("m_Title", &UILogin::m_Title);
//         type.Field("m_Input", &UILogin::m_Input);
//     }
//
// Field values travel as FieldValue. Numbers are carried as int64_t or
// double whatever their C++ width; the setter converts and range-checks.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/math.h"
#include "engine/object.h"

namespace cove {

class Component;
class Node;

enum class FieldType {
    Bool,
    Int,    // any integer type
    Float,  // float or double
    String,
    Vec2,
    Vec3,
    Vec4,
    Color,
    Rect,
    NodeRef,       // Ref<Node>
    ComponentRef,  // Ref<SomeComponent>; FieldInfo::RefType() names the type
    IntList,       // std::vector<int> / <int64_t>
    FloatList,     // std::vector<float> / <double>
    StringList,    // std::vector<std::string>
    CurveList,     // std::vector<AnimationCurve>
};

const char* FieldTypeName(FieldType type);

using IntList = std::vector<int64_t>;
using FloatList = std::vector<double>;
using StringList = std::vector<std::string>;

// monostate is "none" (an empty reference).
using FieldValue = std::variant<std::monostate, bool, int64_t, double, std::string, Vec2, Vec3, Vec4, Color,
                                Rect, Ref<Node>, Ref<Component>, IntList, FloatList, StringList, CurveList>;

struct ComponentType;

struct FieldInfo {
    std::string name;
    FieldType type = FieldType::Int;
    // For ComponentRef: the referenced component type (looked up lazily, so
    // a type may reference itself).
    const ComponentType* (*refTypeOf)() = nullptr;
    const ComponentType* RefType() const { return refTypeOf ? refTypeOf() : nullptr; }
    std::function<FieldValue(const Component&)> get;
    // false when the value does not fit the field (wrong kind, out of range,
    // a component of the wrong type).
    std::function<bool(Component&, const FieldValue&)> set;
};

struct ComponentType {
    std::string name;
    std::type_index cppType = typeid(void);
    const ComponentType* base = nullptr;  // a reflected base class, if any
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;  // own fields, then inherited ones

    const FieldInfo* Field(std::string_view fieldName) const;
    // True when this type is `other` or derives from it.
    bool IsA(const ComponentType& other) const;
    // Whether `component` is an instance of this type (or a subclass).
    std::function<bool(const Component&)> isInstance;
};

// Every registered component type, by name.
namespace ComponentRegistry {
const ComponentType* Find(std::string_view name);
std::vector<const ComponentType*> All();
// Registers (or replaces) a type record; the record lives for the process.
const ComponentType& Register(std::unique_ptr<ComponentType> type);
}  // namespace ComponentRegistry

// Registers each listed component type by its name (once; later calls
// change nothing). Each folder's registration function lists its types.
template <typename... Types>
void RegisterComponentTypes() {
    (static_cast<void>(Types::StaticType()), ...);
}

}  // namespace cove

#include "engine/reflection_inl.h"

#include "engine/reflection.h"

#include <map>
#include <mutex>

#include "base/console.h"

namespace cove {

const char* FieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::Bool:
            return "bool";
        case FieldType::Int:
            return "int";
        case FieldType::Float:
            return "float";
        case FieldType::String:
            return "string";
        case FieldType::Vec2:
            return "Vector2";
        case FieldType::Vec3:
            return "Vector3";
        case FieldType::Vec4:
            return "Vector4";
        case FieldType::Color:
            return "Color";
        case FieldType::Rect:
            return "Rect";
        case FieldType::NodeRef:
            return "node reference";
        case FieldType::ComponentRef:
            return "component reference";
        case FieldType::IntList:
            return "int list";
        case FieldType::FloatList:
            return "float list";
        case FieldType::StringList:
            return "string list";
        case FieldType::CurveList:
            return "curve list";
    }
    return "?";
}

const FieldInfo* ComponentType::Field(std::string_view fieldName) const {
    for (auto& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

bool ComponentType::IsA(const ComponentType& other) const {
    for (const ComponentType* t = this; t; t = t->base)
        if (t == &other) return true;
    return false;
}

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> types;
};
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}
}  // namespace

namespace ComponentRegistry {

const ComponentType* Find(std::string_view name) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.types.find(name);
    return it == r.types.end() ? nullptr : it->second.get();
}

std::vector<const ComponentType*> All() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<const ComponentType*> out;
    for (auto& [name, type] : r.types) out.push_back(type.get());
    return out;
}

const ComponentType& Register(std::unique_ptr<ComponentType> type) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.types[type->name];
    if (slot && slot->cppType != type->cppType) {
        // Two classes under one name: data files could build either.
        Console::Warning("ComponentRegistry: the name " + type->name +
                         " is registered by two classes; the later one wins");
    }
    if (slot) {
        // A second registration under one name replaces the record's content
        // in place, so that pointers taken earlier stay valid.
        *slot = std::move(*type);
    } else {
        slot = std::move(type);
    }
    return *slot;
}

}  // namespace ComponentRegistry
}  // namespace cove

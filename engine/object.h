#pragma once
// Engine objects and the weak references other code holds to them.
//
// Every engine object (scene node, component, texture, sprite) owns a small
// shared control block. A Ref<T> keeps the block alive, never the object:
// once the object is destroyed the block reads as empty, so a Ref held by a
// manager, a callback or a script userdata reads as none instead of
// dangling. The block also remembers the object's kind and last name so that
// using a dead reference can be reported clearly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace cove {

class Object;

// Shared between an object and every Ref to it.
struct ObjectControl {
    Object* object = nullptr;
    uint64_t id = 0;
    std::string kind;  // "Node", a component type name, "Texture", ...
    std::string name;  // the object's name when it was last set
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // Unique for the life of the process; never reused.
    uint64_t InstanceId() const { return control_->id; }
    const std::shared_ptr<ObjectControl>& Control() const { return control_; }
    // The kind shown in messages about this object.
    const std::string& KindName() const { return control_->kind; }
    // Engine objects alive in the process, for leak checks and diagnostics.
    static size_t LiveCount();

protected:
    explicit Object(std::string kind);
    void SetKindName(std::string kind) { control_->kind = std::move(kind); }
    void RememberName(const std::string& name) { control_->name = name; }

private:
    std::shared_ptr<ObjectControl> control_;
};

// The error line for using a destroyed object (also what scripts are told).
std::string DeadReferenceMessage(const ObjectControl* control, const char* action);
// Prints DeadReferenceMessage as a console error.
void ReportDeadReference(const ObjectControl* control, const char* action);

// A weak reference to an engine object of type T (or a subclass).
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : control_(object ? object->Control() : nullptr) {}
    template <typename U>
    requires std::is_base_of_v<T, U> Ref(const Ref<U>& other) : control_(other.ControlBlock()) {}

    // The object, or nullptr once it is destroyed.
    T* Get() const {
        if (!control_ || !control_->object) return nullptr;
        return static_cast<T*>(control_->object);
    }
    // The object; when it is gone, prints one clear error naming it and the
    // action, and returns nullptr.
    T* Expect(const char* action = "access") const {
        T* object = Get();
        if (!object && control_) ReportDeadReference(control_.get(), action);
        return object;
    }
    bool Alive() const { return Get() != nullptr; }
    explicit operator bool() const { return Alive(); }
    // True when the reference was set to an object that has since been destroyed.
    bool Dangling() const { return control_ && !control_->object; }
    void Reset() { control_.reset(); }

    const std::shared_ptr<ObjectControl>& ControlBlock() const { return control_; }
    static Ref FromControl(std::shared_ptr<ObjectControl> control) {
        Ref r;
        r.control_ = std::move(control);
        return r;
    }

    // Two references are equal when they name the same object; a dead
    // reference equals none, as destroyed objects do in the game's scripts.
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    std::shared_ptr<ObjectControl> control_;
};

}  // namespace cove

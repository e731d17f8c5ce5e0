#include "engine/object.h"

#include <atomic>

#include "base/console.h"

namespace cove {

namespace {
std::atomic<uint64_t> nextObjectId{1};
std::atomic<size_t> liveObjects{0};
}  // namespace

Object::Object(std::string kind) : control_(std::make_shared<ObjectControl>()) {
    control_->object = this;
    control_->id = nextObjectId.fetch_add(1);
    control_->kind = std::move(kind);
    liveObjects.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object() {
    control_->object = nullptr;
    liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

size_t Object::LiveCount() {
    return liveObjects.load(std::memory_order_relaxed);
}

std::string DeadReferenceMessage(const ObjectControl* control, const char* action) {
    std::string kind = control && !control->kind.empty() ? control->kind : "object";
    std::string text = "The " + kind;
    if (control && !control->name.empty()) text += " '" + control->name + "'";
    text += " has been destroyed but is still used (";
    text += action ? action : "access";
    text += ").";
    return text;
}

void ReportDeadReference(const ObjectControl* control, const char* action) {
    Console::Error(DeadReferenceMessage(control, action));
}

}  // namespace cove

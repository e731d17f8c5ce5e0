#include "engine/component.h"

#include "base/console.h"
#include "engine/engine.h"
#include "engine/reflection.h"

namespace cove {

Component::Component() : Object("Component") {}

Component::~Component() = default;

const std::string& Component::name() const {
    static const std::string none;
    return node_ ? node_->name() : none;
}

void Component::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (node_ && node_->engine() && !destroyed_) node_->engine()->OnComponentEnabledChanged(this);
}

void Component::SetTicksWanted(uint8_t ticks) {
    if (ticks == ticksWanted_) return;
    ticksWanted_ = ticks;
    if (node_ && node_->engine() && awoken_ && !destroyed_) node_->engine()->RefreshTicking(this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && node_ && node_->activeInHierarchy();
}

TaskScheduler::TaskId Component::StartTask(Task task) {
    Engine* engine = node_ ? node_->engine() : nullptr;
    if (!engine || destroyed_) {
        Console::Error("StartTask: the " + KindName() + " on '" + name() +
                       "' is not in a live scene; the task is not run");
        return 0;
    }
    if (!node_->activeInHierarchy()) {
        Console::Error("StartTask: '" + name() + "' is inactive; the task is not run");
        return 0;
    }
    return engine->Tasks().Start(std::move(task), this);
}

void Component::StopTask(TaskScheduler::TaskId id) {
    if (Engine* engine = node_ ? node_->engine() : nullptr) engine->Tasks().Stop(id);
}

void Component::StopAllTasks() {
    if (Engine* engine = node_ ? node_->engine() : nullptr) engine->Tasks().StopOwnedBy(this);
}

}  // namespace cove

#include "base/task.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/console.h"

namespace cove {
namespace {

void ReportError(const std::exception_ptr& error) {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Console::Print(ConsoleMessageType::Exception, "Task ended by an exception: " + what);
}

}  // namespace

std::suspend_always Task::promise_type::SetFrames(int64_t n) {
    wait = WaitKind::Frames;
    frames = n;
    armed = false;
    return {};
}

std::suspend_always Task::promise_type::await_transform(WaitSeconds w) {
    wait = WaitKind::Seconds;
    seconds = w.seconds;
    realtime = w.realtime;
    armed = false;
    return {};
}

std::suspend_always Task::promise_type::await_transform(WaitUntil&& w) {
    wait = WaitKind::Until;
    condition = std::move(w.condition);
    armed = false;
    return {};
}

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Task::~Task() {
    if (handle_) handle_.destroy();
}

bool ChildAwaiter::await_ready() {
    if (!child.Valid()) return true;
    child.handle().resume();
    if (child.Done()) return true;
    parent->wait = Task::WaitKind::Child;
    parent->child = child.handle();
    parent->armed = false;
    return false;
}

void ChildAwaiter::await_resume() {
    parent->child = {};
    if (child.Valid() && child.handle().promise().error) std::rethrow_exception(child.handle().promise().error);
}

TaskScheduler::~TaskScheduler() { entries_.clear(); }

TaskScheduler::TaskId TaskScheduler::Start(Task task, const void* owner) {
    if (!task.Valid() || task.Done()) return 0;
    TaskId id = nextId_++;
    // Registered before the first step so that the task may stop itself.
    entries_.push_back(Entry{id, owner, std::move(task)});
    ++ticking_;
    Task::Handle h = entries_.back().task.handle();
    bool finished = Step(h) || h.done();
    --ticking_;
    if (finished) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        if (it != entries_.end()) it->stopped = true;
        if (ticking_ == 0) Sweep();
        return 0;
    }
    if (ticking_ == 0) Sweep();
    return IsRunning(id) ? id : 0;
}

void TaskScheduler::Stop(TaskId id) {
    for (auto& e : entries_)
        if (e.id == id) e.stopped = true;
    if (ticking_ == 0) Sweep();
}

void TaskScheduler::StopOwnedBy(const void* owner) {
    if (!owner) return;
    for (auto& e : entries_)
        if (e.owner == owner) e.stopped = true;
    if (ticking_ == 0) Sweep();
}

void TaskScheduler::StopAll() {
    for (auto& e : entries_) e.stopped = true;
    if (ticking_ == 0) Sweep();
}

bool TaskScheduler::IsRunning(TaskId id) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [id](const Entry& e) { return e.id == id && !e.stopped && !e.task.Done(); });
}

size_t TaskScheduler::Count() const {
    return std::count_if(entries_.begin(), entries_.end(),
                         [](const Entry& e) { return !e.stopped && !e.task.Done(); });
}

void TaskScheduler::Tick(const FrameClock& clock) {
    clock_ = clock;
    ++ticking_;
    const size_t count = entries_.size();  // tasks started during the tick wait for the next one
    for (size_t i = 0; i < count; ++i) {
        if (entries_[i].stopped) continue;
        Task::Handle h = entries_[i].task.handle();
        if (Step(h)) entries_[i].stopped = true;
    }
    --ticking_;
    if (ticking_ == 0) Sweep();
}

bool TaskScheduler::Resume(Task::Handle h, bool topLevel) {
    h.resume();
    if (h.done() && h.promise().error) {
        // A child's error is rethrown in its parent; only the outermost task reports it.
        if (topLevel) ReportError(h.promise().error);
        return false;
    }
    return true;
}

bool TaskScheduler::Step(Task::Handle h, bool topLevel) {
    auto& p = h.promise();
    if (p.wait == Task::WaitKind::Child && p.child && !p.child.done()) Step(p.child, false);
    if (p.wait != Task::WaitKind::None && !Ready(p)) return false;
    p.wait = Task::WaitKind::None;
    if (!Resume(h, topLevel)) return true;
    if (h.done()) return true;
    Arm(p);
    return false;
}

bool TaskScheduler::Ready(Task::promise_type& p) {
    if (p.wait == Task::WaitKind::Child) return !p.child || p.child.done();
    if (clock_.frame <= p.armedFrame) return false;
    switch (p.wait) {
        case Task::WaitKind::Frames: return clock_.frame >= p.armedFrame + p.frames;
        case Task::WaitKind::Seconds: return (p.realtime ? clock_.realtime : clock_.time) >= p.deadline;
        case Task::WaitKind::Until: return !p.condition || p.condition();
        default: return true;
    }
}

void TaskScheduler::Arm(Task::promise_type& p) {
    if (p.wait == Task::WaitKind::Child && p.child) Arm(p.child.promise());
    if (p.armed) return;
    p.armed = true;
    p.armedFrame = clock_.frame;
    p.deadline = (p.realtime ? clock_.realtime : clock_.time) + p.seconds;
}

void TaskScheduler::Sweep() {
    std::erase_if(entries_, [](const Entry& e) { return e.stopped || e.task.Done(); });
}

}  // namespace cove

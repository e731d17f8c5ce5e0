#pragma once
// Step-wise tasks: C++20 coroutines that the frame loop advances once per
// frame. A task waits with
//     co_await NextFrame{};                 // resume on the next frame
//     co_await WaitFrames{3};
//     co_await WaitSeconds{0.5};            // game time; {0.5, true} for real time
//     co_await WaitUntil{[&] { return op.done; }};
//     co_await ChildStep();                 // another Task, run to its end
// A waiting task never resumes in the frame in which it began to wait, so a
// task started during a frame's ticks runs its next step on the next frame.
//
// Tasks are started on a TaskScheduler, run at once until their first wait,
// and are then stepped by TaskScheduler::Tick. An exception that escapes a
// task ends that task and is printed to the console; it never reaches the
// frame loop.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace cove {

struct NextFrame {};
struct WaitFrames {
    int64_t count = 1;
};
struct WaitSeconds {
    double seconds = 0;
    bool realtime = false;
};
struct WaitUntil {
    // GCC 12 miscompiles a temporary lambda whose captures need destructors
    // (a shared_ptr, a string) inside a co_await expression: the captures are
    // destroyed twice. A temporary condition may therefore capture only plain
    // values, pointers and references; a condition that must own something is
    // put in a named variable first and passed as an lvalue. A constructor
    // rather than an aggregate sidesteps the same fault for WaitUntil itself.
    template <typename F>
    explicit WaitUntil(F&& f) : condition(std::forward<F>(f)) {
        static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_copyable_v<std::remove_cvref_t<F>>,
                      "a temporary WaitUntil condition may capture only pointers, references and plain values");
    }
    std::function<bool()> condition;
};

// The clock a scheduler steps against: the frame number and the game and
// real times (seconds) at the start of that frame.
struct FrameClock {
    int64_t frame = 0;
    double time = 0;
    double realtime = 0;
};

struct ChildAwaiter;

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind { None, Frames, Seconds, Until, Child };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        bool armed = false;
        int64_t armedFrame = 0;
        int64_t frames = 0;
        double seconds = 0;
        bool realtime = false;
        double deadline = 0;
        std::function<bool()> condition;
        Handle child;
        std::exception_ptr error;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(NextFrame) { return SetFrames(1); }
        std::suspend_always await_transform(WaitFrames w) { return SetFrames(w.count < 1 ? 1 : w.count); }
        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitUntil&& w);
        ChildAwaiter await_transform(Task&& child);

    private:
        std::suspend_always SetFrames(int64_t n);
    };

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }

private:
    Handle handle_;
};

// Starts a child task inside a parent: the child runs at once; the parent
// waits until it has finished. An exception of the child is rethrown in the
// parent.
struct ChildAwaiter {
    Task child;
    Task::promise_type* parent;

    bool await_ready();
    void await_suspend(std::coroutine_handle<>) noexcept {}
    void await_resume();
};

inline ChildAwaiter Task::promise_type::await_transform(Task&& child) { return ChildAwaiter{std::move(child), this}; }

// Holds the running tasks of one frame loop (or of a test's hand-stepped clock).
class TaskScheduler {
public:
    using TaskId = uint64_t;

    TaskScheduler() = default;
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;
    ~TaskScheduler();

    // Runs the task until its first wait. Returns 0 when it finished at once
    // (or was not a valid task); otherwise an id for Stop / IsRunning.
    // `owner` tags the task so that StopOwnedBy ends it with its owner.
    TaskId Start(Task task, const void* owner = nullptr);

    void Stop(TaskId id);
    void StopOwnedBy(const void* owner);
    void StopAll();
    bool IsRunning(TaskId id) const;
    size_t Count() const;

    // Steps every task whose wait is over. Tasks started during the tick are
    // not stepped again in it.
    void Tick(const FrameClock& clock);
    const FrameClock& Clock() const { return clock_; }
    // Sets the clock without stepping (a loop that starts mid-way).
    void SetClock(const FrameClock& clock) { clock_ = clock; }

private:
    struct Entry {
        TaskId id;
        const void* owner;
        Task task;
        bool stopped = false;
    };

    bool Resume(Task::Handle h, bool topLevel);  // false when the task ended with an error
    bool Step(Task::Handle h, bool topLevel = true);  // true when the task finished
    bool Ready(Task::promise_type& p);
    void Arm(Task::promise_type& p);
    void Sweep();

    std::vector<Entry> entries_;
    FrameClock clock_;
    TaskId nextId_ = 1;
    int ticking_ = 0;
};

}  // namespace cove

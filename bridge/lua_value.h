#pragma once
// References from C++ to Lua values, and the protected call helper.
//
// A `lua::Value` holds a registry reference plus a weak link to the
// environment it came from: once that environment is closed the reference
// is empty and calling it does nothing. References are counted
// (`Value::LiveCount`) so that tests see leaks. Values are meant for the main
// thread; one released on another thread is freed on the main thread at the
// start of the next frame (base/main_thread.h), if its environment is still open.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct lua_State;

namespace cove::lua {

// What the bridge keeps about a live environment; shared with the references
// made in it, which see it expire when the environment closes.
struct EnvLife {
    lua_State* L = nullptr;
    std::thread::id owner;
};

// The outcome of a protected call: on failure, the error's message and the
// stack trace at the point of the error.
struct CallResult {
    bool ok = true;
    bool ran = false;  // false when there was nothing to call (no environment, no function)
    std::string message;
    std::string traceback;

    explicit operator bool() const { return ok; }
    // "message\ntraceback", the form error lines are printed in.
    std::string Describe() const;
};

class Value {
public:
    Value() = default;
    // A reference to the value at `index` (nil gives an empty reference).
    Value(lua_State* L, int index);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    // True while the value exists and its environment is open.
    bool Valid() const;
    // The same on the main thread without taking a strong reference to the
    // environment: for checks made every frame.
    bool ValidOnMainThread() const { return OpenStateFast() != nullptr; }
    explicit operator bool() const { return Valid(); }
    // Pushes the value on L (nil when empty, when the environment is gone or
    // when L belongs to another environment).
    void Push(lua_State* L) const;
    // The environment's state, or nullptr when it is closed.
    lua_State* State() const;
    void Reset();

    // Live references across all environments.
    static int64_t LiveCount();

protected:
    void Take(lua_State* L, int index);
    // The open state without taking a strong reference (main thread only):
    // the hot path of calls.
    lua_State* OpenStateFast() const { return ref_ >= 0 && !life_.expired() ? lifeRaw_->L : nullptr; }
    // Pushes the traceback handler and this function; returns the handler's index.
    int PushCallStart(lua_State* L) const;

    std::weak_ptr<EnvLife> life_;
    EnvLife* lifeRaw_ = nullptr;
    int ref_ = -2;  // LUA_NOREF
};

// Calls the function at stack[-(nargs+1)] with the `nargs` values above it,
// in protected mode with a traceback. Leaves `nresults` values on success and
// nothing on failure.
CallResult ProtectedCall(lua_State* L, int nargs, int nresults);
// The same with the message handler already at `handler`, below the function
// and its arguments; the handler is removed either way.
CallResult ProtectedCallAt(lua_State* L, int handler, int nargs, int nresults);

}  // namespace cove::lua

#pragma once
// Part of the binding layer; binding files include bridge/lua_bind.h.
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ordered_map.h"
#include "bridge/lua_value.h"

namespace cove::lua {

// Thrown inside binding code to raise a Lua error at the call boundary.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Error plumbing and debug checks

namespace detail {
// The message of the failure being raised. Static storage, so the outer part
// of a C function can raise it without owning a C++ object.
std::string& PendingError();
// Raises PendingError() as a Lua error with the caller's position.
int RaisePending(lua_State* L);
int FailWith(const char* message);
int FailWith(const std::string& message);
const char* TypeNameAt(lua_State* L, int index);
}  // namespace detail

// Checks in debug builds that a scope leaves the Lua stack as it found it
// (plus `delta` values).
class StackGuard {
public:
    explicit StackGuard(lua_State* L, int delta = 0);
    ~StackGuard();
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    lua_State* L_;
    int expected_;
};

}  // namespace cove::lua

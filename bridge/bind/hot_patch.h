#pragma once
// Part of the binding layer; binding files include bridge/lua_bind.h.
#include <cstdint>

#include "bridge/bind/class.h"

namespace cove::lua {

// ---------------------------------------------------------------------------
// Hot patch: C++ operations that honour a script replacement look it up here.

// Pushes the installed replacement of `className`.`op` and returns true, or
// returns false with nothing pushed.
bool FindPatch(lua_State* L, const char* className, const char* op);
// Whether any patch is installed in this environment (a cheap first test).
bool AnyPatch(lua_State* L);
// Installs (fn at `fnIndex`) or, for nil there, removes a patch.
bool SetPatch(lua_State* L, const char* className, const char* op, int fnIndex);
// A number that changes whenever a patch is installed or removed in any
// environment and whenever an environment opens or closes (main thread):
// callers that keep what FindPatch found look again when it moved on.
uint64_t PatchEpoch();
void NextPatchEpoch();
// Called (main thread) each time the epoch moves on; for holders that must
// know before they next look.
void AddPatchEpochListener(void (*listener)());

// Whether the value at `index` is nil or a destroyed object.
bool IsNull(lua_State* L, int index);

// Opens the bridge's script helpers in L: the `cove` table (IsNull,
// HotPatch) and `OrderedMap`.
void OpenBridge(lua_State* L);

// The shape of an expected failure for scripts: (text, nil) or (nil, reason).
using TextOrReason = std::tuple<std::optional<std::string>, std::optional<std::string>>;

// Runs `f(std::string* reason)`, an operation that returns its text or none
// and fills the reason, and gives its outcome in that shape.
template <typename F>
TextOrReason CallForTextOrReason(F&& f) {
    std::string reason;
    std::optional<std::string> out = f(&reason);
    if (out) return {std::move(out), std::nullopt};
    return {std::nullopt, std::move(reason)};
}

}  // namespace cove::lua

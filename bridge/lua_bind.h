#pragma once
// The binding layer: registers C++ classes for scripts and converts values
// between C++ and Lua. See script/README.md for the conventions it keeps.
//
// Error discipline: Lua is compiled as C, so lua_error is a longjmp. Every
// C function the bridge registers is split in two. The inner part does the
// C++ work (it may create strings, vectors, throw lua::ScriptError) and
// reports a failure by returning -1 after storing the message; the outer
// part owns no C++ objects and raises the Lua error only after the inner
// part has returned and all of its locals are destroyed.

#include "bridge/bind/calls.h"
#include "bridge/bind/class.h"
#include "bridge/bind/errors.h"
#include "bridge/bind/hot_patch.h"
#include "bridge/bind/objects.h"
#include "bridge/bind/stack.h"

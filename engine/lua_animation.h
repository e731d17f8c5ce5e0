#pragma once
// Animation states in scripts: a state is held by its animation and name, so
// that it reads as gone once either is. Other folders' bindings return
// states as this type (class "AnimationState").
#include <string>

#include "engine/animation.h"
#include "engine/lua_engine.h"

namespace cove::lua {

struct AnimationStateRef {
    Ref<Animation> owner;
    std::string name;

    // The state; a script error when the animation or the state is gone.
    AnimationState& Get() const {
        Animation* a = owner.Get();
        if (!a) throw ScriptError("attempt to use a state of a destroyed Animation");
        AnimationState* s = a->GetState(name);
        if (!s) throw ScriptError("the Animation has no state '" + name + "' any more");
        return *s;
    }
};

}  // namespace cove::lua

#pragma once
// A mask with a hole: while active and enabled, its node and the nodes
// below it take hits only outside its rectangle, so an overlay under it
// blocks touches everywhere except through the hole, where they reach what
// lies below. Disabled, it filters nothing.
#include "engine/ui.h"

namespace cove {

class HoleMask : public Mask {
    COVE_COMPONENT(HoleMask)
public:
    bool IsRaycastLocationValid(Vec2 screenPoint, const EventSystem& events) const override;
};

}  // namespace cove

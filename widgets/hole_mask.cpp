/*
 * Registers the mask with a hole and inverts the inherited hit test while the component is active
 * and enabled.
 */
#include "widgets/hole_mask.h"

namespace cove {

COVE_REGISTER_COMPONENT(HoleMask) {
    type.Base<Mask>();
}

bool HoleMask::IsRaycastLocationValid(Vec2 screenPoint, const EventSystem& events) const {
    if (!IsActiveAndEnabled()) return true;
    return !Mask::IsRaycastLocationValid(screenPoint, events);
}

}  // namespace cove

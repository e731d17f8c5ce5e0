#include "widgets/auto_shadow.h"

#include "engine/node.h"
#include "engine/scene_2d.h"

namespace cove {

COVE_REGISTER_COMPONENT(AutoShadow) {}

void AutoShadow::OnEnable() {
    for (SpriteRenderer* sr : node()->GetComponentsInChildren<SpriteRenderer>()) {
        sr->castShadows = true;
        sr->receiveShadows = true;
    }
}

}  // namespace cove

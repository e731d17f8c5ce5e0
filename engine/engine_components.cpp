#include "engine/engine_components.h"

#include "engine/pointer_replay.h"
#include "engine/reflection.h"
#include "engine/scene_2d.h"
#include "engine/slider.h"
#include "engine/ui.h"

namespace cove {

void RegisterEngineComponents() {
    RegisterUiComponents();
    RegisterScene2DComponents();
    RegisterComponentTypes<PointerReplay, Slider>();
}

}  // namespace cove

/*
 * Makes the engine's component classes known by type: the UI and 2D scene sets register through
 * their own functions, and the rest are listed here as template arguments of one call.
 */
#include "engine/engine_components.h"

#include "engine/camera.h"
#include "engine/particle_system.h"
#include "engine/pointer_replay.h"
#include "engine/reflection.h"
#include "engine/scene_2d.h"
#include "engine/slider.h"
#include "engine/toggle.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "engine/vertex_helper.h"

namespace cove {

void RegisterEngineComponents() {
    RegisterUiComponents();
    RegisterScene2DComponents();
    RegisterComponentTypes<BaseMeshEffect, Camera, Outline, ParticleSystem, ParticleSystemRenderer, PointerReplay, Shadow,
                           Slider, Toggle>();
}

}  // namespace cove

/*
 * Gives the node's image a circle material in Awake and writes m_CircleR into it on each Update;
 * on a node without an image Awake makes no material.
 */
#include "widgets/circle_effect.h"

#include "engine/ui.h"

namespace cove {

COVE_REGISTER_COMPONENT(CircleEffect) {
    type.Field("m_CircleR", &CircleEffect::m_CircleR);
}

namespace {
constexpr const char* kCircleShader = "MyImage/Circle";
}

void CircleEffect::Awake() {
    auto* image = GetComponent<Image>();
    if (!image) return;
    mat = Material::Create(kCircleShader);
    image->material = mat;
    if (mat) mat->SetFloat("_R", m_CircleR);
}

void CircleEffect::Update() {
    if (mat) mat->SetFloat("_R", m_CircleR);
}

}  // namespace cove

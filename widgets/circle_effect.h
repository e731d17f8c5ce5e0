#pragma once
// Draws the UI image on its node through the circle shader ("MyImage/Circle",
// a disc of radius "_R" in UV units) and keeps the radius up to date: scripts
// may change m_CircleR at any frame.
#include <memory>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/reflection.h"

namespace cove {

class CircleEffect : public Component {
    COVE_COMPONENT(CircleEffect)
public:
    float m_CircleR = 0.5f;
    // The image's material, made for it when the component awakes.
    std::shared_ptr<Material> mat;

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace cove

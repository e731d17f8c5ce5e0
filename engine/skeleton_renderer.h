#pragma once
// The skeletal-animation runtime's renderer as the runtime reaches it: the
// skeleton itself is drawn by the node's MeshRenderer (the drawing
// renderer), and this component holds the map of material overrides, the
// replaced material to its replacement, which that renderer honours when it
// draws. Animation data and bone meshes come from the content; this
// component does not animate.
#include <map>
#include <memory>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/reflection.h"

namespace cove {

class Renderer;

class SkeletonRenderer : public Component {
    COVE_COMPONENT(SkeletonRenderer)
public:
    // Replaced material -> replacement.
    std::map<std::shared_ptr<Material>, std::shared_ptr<Material>> CustomMaterialOverride;

    // The node's drawing renderer; nullptr without one.
    Renderer* DrawingRenderer() const;
    // The replacement of `material`, or `material` itself.
    std::shared_ptr<Material> Overridden(const std::shared_ptr<Material>& material) const;
};

}  // namespace cove

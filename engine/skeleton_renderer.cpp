#include "engine/skeleton_renderer.h"

#include "engine/mesh.h"
#include "engine/node.h"

namespace cove {

COVE_REGISTER_COMPONENT(SkeletonRenderer) {}

Renderer* SkeletonRenderer::DrawingRenderer() const {
    return node() ? node()->GetComponent<MeshRenderer>() : nullptr;
}

std::shared_ptr<Material> SkeletonRenderer::Overridden(const std::shared_ptr<Material>& material) const {
    auto it = CustomMaterialOverride.find(material);
    return it == CustomMaterialOverride.end() || !it->second ? material : it->second;
}

}  // namespace cove

#include "engine/renderer.h"

#include <algorithm>
#include <limits>

#include "engine/node.h"
#include "engine/skeleton_renderer.h"
#include "engine/sorting_layers.h"

namespace cove {

COVE_REGISTER_COMPONENT(Renderer) {
    type.Property<int>(
            "sortingLayerID", [](const Renderer& r) { return r.sortingLayerID(); },
            [](Renderer& r, int id) { r.SetSortingLayerID(id); })
        .Property<std::string>(
            "sortingLayerName", [](const Renderer& r) { return r.sortingLayerName(); },
            [](Renderer& r, std::string name) { return r.SetSortingLayerName(name); })
        .Property<int64_t>(
            "sortingOrder", [](const Renderer& r) { return static_cast<int64_t>(r.sortingOrder()); },
            [](Renderer& r, int64_t order) { r.SetSortingOrder(order); })
        .Property<std::string>(
            "material", [](const Renderer& r) { return r.materialName(); },
            [](Renderer& r, std::string name) { r.SetMaterialName(std::move(name)); })
        .Field("castShadows", &Renderer::castShadows)
        .Field("receiveShadows", &Renderer::receiveShadows);
}

std::string Renderer::sortingLayerName() const {
    return SortingLayers::Current().NameOf(sortingLayerID_);
}

bool Renderer::SetSortingLayerName(const std::string& name) {
    auto id = SortingLayers::Current().IdOf(name);
    if (!id) return false;
    sortingLayerID_ = *id;
    return true;
}

int16_t Renderer::ClampSortingOrder(int64_t order) {
    return static_cast<int16_t>(std::clamp<int64_t>(order, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

void Renderer::SetSortingOrder(int64_t order) {
    sortingOrder_ = ClampSortingOrder(order);
}

void Renderer::SetMaterialName(std::string name) {
    materialName_ = std::move(name);
}

std::shared_ptr<Material> Renderer::material() const {
    if (sharedMaterial_) return sharedMaterial_;
    if (!materialName_.empty())
        if (auto m = MaterialRegistry::Find(materialName_)) return m;
    return MaterialRegistry::Find(DefaultShaderName());
}

std::shared_ptr<Material> Renderer::materialForRendering() const {
    std::shared_ptr<Material> base = material();
    // A skeleton's material overrides replace the material it was given.
    if (Node* n = node())
        if (const auto* skeleton = n->GetComponent<SkeletonRenderer>()) base = skeleton->Overridden(base);
    if (propertyBlock_.empty() || !base) return base;
    if (blocked_ && blockedFrom_ == base && blockedVersion_ == base->version() && blockedWith_ == propertyBlock_)
        return blocked_;
    blocked_ = base->Clone();
    for (const auto& [k, v] : propertyBlock_.floats) blocked_->SetFloat(k, v);
    for (const auto& [k, v] : propertyBlock_.ints) blocked_->SetInt(k, v);
    for (const auto& [k, v] : propertyBlock_.colors) blocked_->SetColor(k, v);
    blockedFrom_ = base;
    blockedVersion_ = base->version();
    blockedWith_ = propertyBlock_;
    return blocked_;
}

}  // namespace cove

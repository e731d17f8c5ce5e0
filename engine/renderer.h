#pragma once
// The base of every component that draws in the 2D scene (sprite renderers,
// mesh renderers, and the world model's renderers built on them): its
// sorting layer, its order within the layer and its material. The draw list
// sorts renderers by layer order, then sorting order, then scene order.
// Templates set "sortingLayerID" or "sortingLayerName", "sortingOrder",
// "material" (a name), "castShadows" and "receiveShadows"; a renderer kind
// registers with `type.Base<Renderer>()` to get them.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/reflection.h"

namespace cove {

class Renderer : public Component {
    COVE_COMPONENT(Renderer)
public:
    // The layer id (see engine/sorting_layers.h); an id the project does
    // not list draws as "Default".
    int sortingLayerID() const { return sortingLayerID_; }
    void SetSortingLayerID(int id) { sortingLayerID_ = id; }
    // The name of the layer; setting an unknown name changes nothing and
    // returns false.
    std::string sortingLayerName() const;
    bool SetSortingLayerName(const std::string& name);

    // A signed 16-bit order: values outside -32768..32767 are clamped, never wrapped.
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int64_t order);
    static int16_t ClampSortingOrder(int64_t order);

    // The material that draws it: the one set (sharedMaterial), else the
    // one registered under `materialName`, else the kind's default shader's.
    std::shared_ptr<Material> material() const;
    const std::string& materialName() const { return materialName_; }
    void SetMaterialName(std::string name);
    const std::shared_ptr<Material>& sharedMaterial() const { return sharedMaterial_; }
    void SetSharedMaterial(std::shared_ptr<Material> material) { sharedMaterial_ = std::move(material); }

    bool castShadows = false;
    bool receiveShadows = false;

    // Overrides of the material's properties for this renderer only.
    const MaterialPropertyBlock& propertyBlock() const { return propertyBlock_; }
    void SetPropertyBlock(MaterialPropertyBlock block) { propertyBlock_ = std::move(block); }
    // The material as drawn: material() (or a skeleton's override of it, see
    // engine/skeleton_renderer.h) with the property block applied (a copy
    // kept while neither changes; the material itself without a block).
    std::shared_ptr<Material> materialForRendering() const;

protected:
    // The shader a renderer of this kind draws with when given no material.
    virtual const char* DefaultShaderName() const { return BuiltinShaders::kSprite; }

private:
    int sortingLayerID_ = 0;
    int16_t sortingOrder_ = 0;
    std::string materialName_;
    std::shared_ptr<Material> sharedMaterial_;
    MaterialPropertyBlock propertyBlock_;
    // The copy with the block applied, and what it was made from.
    mutable std::shared_ptr<Material> blocked_;
    mutable std::shared_ptr<Material> blockedFrom_;
    mutable uint64_t blockedVersion_ = 0;
    mutable MaterialPropertyBlock blockedWith_;
};

}  // namespace cove

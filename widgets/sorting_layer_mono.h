#pragma once
// Gives a renderer, or every particle renderer on and below its node, a
// sorting layer and an order within it, and applies them again on Refresh.
// Layers are the project's table (engine/sorting_layers.h).
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

// Which renderers the component drives (scoped, so the names stay the ones scripts use).
struct EM_MONO_TYPE {
    enum Value : int {
        NONE = 0,
        PARTICLE = 1,
        PARTICLE_CHILDREN = 2,
        SPRITE2D = 3,
        MESH_RENDERER = 4,
        RENDERER = 5,
        ALL = 6
    };
};

class SortingLayerMono : public Component {
    COVE_COMPONENT(SortingLayerMono)
public:
    int m_Type = EM_MONO_TYPE::NONE;
    bool m_IsUseSortingLayer = false;
    int m_MonoSortingLayerID = 0;
    bool m_IsUseOrderInLayer = false;
    int m_MonoOrderInLayer = -1;
    // An index into the project's layers, applied when enabled; -1: none.
    int SortingLayerIdx = -1;

    int MonoSortingLayer() const { return m_MonoSortingLayerID; }
    // Stores the id, turns its use on and refreshes.
    void SetMonoSortingLayer(int id);
    int MonoOrderInLayer() const { return m_MonoOrderInLayer; }
    void SetMonoOrderInLayer(int order);

    // Store without refreshing.
    void SetSortingLayerID(int layerId);
    void SetOrderInLayer(int order);
    void SetMonoType(int type) { m_Type = type; }
    // Flag bit 0: take layerId; bit 1: take order; then refresh.
    void Setup(int type, int flag, int layerId, int order);
    // A layer the project does not list is an error line, and nothing changes.
    void SetSortingLayerByName(const std::string& name);
    // Applies the order, then the layer, to the renderers m_Type picks
    // (NONE and ALL pick none); missing renderers are skipped.
    void Refresh();

protected:
    void OnEnable() override;
};

}  // namespace cove

#include "widgets/sorting_layer_mono.h"

#include <vector>

#include "base/console.h"
#include "engine/mesh.h"
#include "engine/node.h"
#include "engine/particle_system.h"
#include "engine/renderer.h"
#include "engine/scene_2d.h"
#include "engine/sorting_layers.h"

namespace cove {

COVE_REGISTER_COMPONENT(SortingLayerMono) {
    type.Field("m_Type", &SortingLayerMono::m_Type)
        .Field("m_IsUseSortingLayer", &SortingLayerMono::m_IsUseSortingLayer)
        .Field("m_MonoSortingLayerID", &SortingLayerMono::m_MonoSortingLayerID)
        .Field("m_IsUseOrderInLayer", &SortingLayerMono::m_IsUseOrderInLayer)
        .Field("m_MonoOrderInLayer", &SortingLayerMono::m_MonoOrderInLayer)
        .Field("SortingLayerIdx", &SortingLayerMono::SortingLayerIdx);
}

void SortingLayerMono::SetMonoSortingLayer(int id) {
    SetSortingLayerID(id);
    Refresh();
}

void SortingLayerMono::SetMonoOrderInLayer(int order) {
    SetOrderInLayer(order);
    Refresh();
}

void SortingLayerMono::SetSortingLayerID(int layerId) {
    m_MonoSortingLayerID = layerId;
    m_IsUseSortingLayer = true;
}

void SortingLayerMono::SetOrderInLayer(int order) {
    m_MonoOrderInLayer = order;
    m_IsUseOrderInLayer = true;
}

void SortingLayerMono::Setup(int type, int flag, int layerId, int order) {
    m_Type = type;
    if (flag & 1) SetSortingLayerID(layerId);
    if (flag & 2) SetOrderInLayer(order);
    Refresh();
}

void SortingLayerMono::SetSortingLayerByName(const std::string& name) {
    std::optional<int> id = SortingLayers::Current().IdOf(name);
    if (!id) {
        Console::Error("###### SetMonoSortingLayer: " + std::to_string(m_MonoSortingLayerID));
        return;
    }
    SetSortingLayerID(*id);
    Refresh();
}

void SortingLayerMono::Refresh() {
    std::vector<Renderer*> renderers;
    auto one = [&](Renderer* r) {
        if (r) renderers.push_back(r);
    };
    switch (m_Type) {
        case EM_MONO_TYPE::PARTICLE:
            one(GetComponent<ParticleSystemRenderer>());
            break;
        case EM_MONO_TYPE::SPRITE2D:
            one(GetComponent<SpriteRenderer>());
            break;
        case EM_MONO_TYPE::MESH_RENDERER:
            one(GetComponent<MeshRenderer>());
            break;
        case EM_MONO_TYPE::RENDERER:
            one(GetComponent<Renderer>());
            break;
        case EM_MONO_TYPE::PARTICLE_CHILDREN:
            for (auto* r : node()->GetComponentsInChildren<ParticleSystemRenderer>()) renderers.push_back(r);
            break;
        default:
            break;  // NONE and ALL drive nothing
    }
    for (Renderer* r : renderers) {
        if (m_IsUseOrderInLayer) r->SetSortingOrder(m_MonoOrderInLayer);
        if (m_IsUseSortingLayer) r->SetSortingLayerID(m_MonoSortingLayerID);
    }
}

void SortingLayerMono::OnEnable() {
    const auto& layers = SortingLayers::Current().layers();
    if (SortingLayerIdx >= 0 && static_cast<size_t>(SortingLayerIdx) < layers.size())
        SetSortingLayerByName(layers[static_cast<size_t>(SortingLayerIdx)].name);
}

}  // namespace cove

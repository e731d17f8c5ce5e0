// Sorting layers of renderers for scripts.
//   local m = node:AddComponent("SortingLayerMono")
//   m:Setup(SortingLayerMono.EM_MONO_TYPE.PARTICLE_CHILDREN, 3, SortingLayer.NameToID("UI"), 30)
//   m.MonoOrderInLayer = 5            -- stores and refreshes
//   m:SetSortingLayerByName("Effects")
#include "bridge/lua_bind.h"
#include "engine/lua_engine.h"
#include "widgets/sorting_layer_mono.h"

namespace cove::detail {

void BindSortingLayerMono(lua_State* L) {
    using M = SortingLayerMono;
    lua::BindComponentType<M>("SortingLayerMono");
    lua::Class<M>(L, "SortingLayerMono")
        .Base<Component>()
        .Enum<int>("EM_MONO_TYPE", {{"NONE", EM_MONO_TYPE::NONE},
                                    {"PARTICLE", EM_MONO_TYPE::PARTICLE},
                                    {"PARTICLE_CHILDREN", EM_MONO_TYPE::PARTICLE_CHILDREN},
                                    {"SPRITE2D", EM_MONO_TYPE::SPRITE2D},
                                    {"MESH_RENDERER", EM_MONO_TYPE::MESH_RENDERER},
                                    {"RENDERER", EM_MONO_TYPE::RENDERER},
                                    {"ALL", EM_MONO_TYPE::ALL}})
        .Property(
            "m_Type", [](const M& m) { return m.m_Type; }, [](M& m, int v) { m.m_Type = v; })
        .Property(
            "m_IsUseSortingLayer", [](const M& m) { return m.m_IsUseSortingLayer; },
            [](M& m, bool v) { m.m_IsUseSortingLayer = v; })
        .Property(
            "m_MonoSortingLayerID", [](const M& m) { return m.m_MonoSortingLayerID; },
            [](M& m, int v) { m.m_MonoSortingLayerID = v; })
        .Property(
            "m_IsUseOrderInLayer", [](const M& m) { return m.m_IsUseOrderInLayer; },
            [](M& m, bool v) { m.m_IsUseOrderInLayer = v; })
        .Property(
            "m_MonoOrderInLayer", [](const M& m) { return m.m_MonoOrderInLayer; },
            [](M& m, int v) { m.m_MonoOrderInLayer = v; })
        .Property(
            "SortingLayerIdx", [](const M& m) { return m.SortingLayerIdx; },
            [](M& m, int v) { m.SortingLayerIdx = v; })
        .Property("MonoSortingLayer", &M::MonoSortingLayer, &M::SetMonoSortingLayer)
        .Property("MonoOrderInLayer", &M::MonoOrderInLayer, &M::SetMonoOrderInLayer)
        .Method("SetSortingLayerID", &M::SetSortingLayerID)
        .Method("SetOrderInLayer", &M::SetOrderInLayer)
        .Method("Setup", &M::Setup)
        .Method("SetMonoType", &M::SetMonoType)
        .Method("SetSortingLayerByName", [](M& m, const std::string& name) { m.SetSortingLayerByName(name); })
        .Method("Refresh", &M::Refresh);
}

}  // namespace cove::detail

// The tiled map for scripts: scripts poll its progress.
//   local map = node:GetComponent("MapTiled"); if map:GetPer() >= 1 then ... end
#include "widgets/detail/widgets_bindings.h"
#include "widgets/map_tiled.h"

namespace cove::detail {

void BindMapTiled(lua_State* L) {
    lua::BindComponentType<MapTiled>("MapTiled");
    lua::Class<MapTiled>(L, "MapTiled")
        .Base<Component>()
        .Field("m_Path", &MapTiled::m_Path)
        .Field("m_Tick", &MapTiled::m_Tick, true)
        .Field("m_Count", &MapTiled::m_Count, true)
        .Field("m_Width", &MapTiled::m_Width)
        .Field("m_Height", &MapTiled::m_Height)
        .Property("m_Sprites", [](const MapTiled& m) { return m.m_Sprites; })
        .Method("GetPer", &MapTiled::GetPer);
}

}  // namespace cove::detail

// The sea surface for scripts: its settings, and Build() to lay the mesh
// again after a change.
//   local sea = node:GetComponent("SeaRenderer"); sea.seaHeight = 20; sea:Build()
#include "engine/lua_engine.h"
#include "widgets/detail/widgets_bindings.h"
#include "widgets/sea_renderer.h"

namespace cove::detail {

void BindSeaRenderer(lua_State* L) {
    using S = SeaRenderer;
    lua::BindComponentType<S>("SeaRenderer");
    lua::Class<S>(L, "SeaRenderer")
        .Base<Component>()
        .Field("seaWidth", &S::seaWidth)
        .Field("seaHeight", &S::seaHeight)
        .Field("seaAttenuation", &S::seaAttenuation)
        .Field("seaWaveAmplitude", &S::seaWaveAmplitude)
        .Field("seaWaveM", &S::seaWaveM)
        .Field("seaColor", &S::seaColor)
        .Property("seaMesh", [](const S& s) { return s.seaMesh; })
        .Method("Build", &S::Build);
}

}  // namespace cove::detail

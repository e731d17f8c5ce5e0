#include "engine/lua_engine.h"
#include "script/control_expand.h"
#include "script/detail/script_bindings.h"

namespace cove::detail {

void BindControlExpand(lua_State* L) {
    lua::BindComponentType<ControlExpand>("ControlExpand");
    lua::Class<ControlExpand>(L, "ControlExpand")
        .Base<Component>()
        .Field("ParamInt", &ControlExpand::ParamInt)
        .Field("ParamString", &ControlExpand::ParamString)
        .Field("ParamString2", &ControlExpand::ParamString2)
        .Property("ParamObject", [](const ControlExpand& c) { return c.ParamObject.Get(); },
                  [](ControlExpand& c, Node* n) { c.ParamObject = n; });
}

}  // namespace cove::detail

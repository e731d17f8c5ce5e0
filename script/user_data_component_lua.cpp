#include "engine/lua_engine.h"
#include "script/detail/script_bindings.h"
#include "script/user_data_component.h"

namespace cove::detail {

void BindUserDataComponent(lua_State* L) {
    lua::BindComponentType<UserDataComponent>("UserDataComponent");
    lua::Class<UserDataComponent>(L, "UserDataComponent")
        .Base<Component>()
        .Field("ParamInt", &UserDataComponent::ParamInt)
        .Field("ParamDouble", &UserDataComponent::ParamDouble)
        .Field("ParamString", &UserDataComponent::ParamString)
        .Field("ParamObject", &UserDataComponent::ParamObject)
        .Field("ParamFun", &UserDataComponent::ParamFun)
        .Method("ExcuteFun", &UserDataComponent::ExcuteFun);
}

}  // namespace cove::detail

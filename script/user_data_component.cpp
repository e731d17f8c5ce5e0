#include "script/user_data_component.h"

namespace cove {

COVE_REGISTER_COMPONENT(UserDataComponent) {
    type.Field("ParamInt", &UserDataComponent::ParamInt);
    type.Field("ParamDouble", &UserDataComponent::ParamDouble);
    type.Field("ParamString", &UserDataComponent::ParamString);
}

void UserDataComponent::ExcuteFun(const std::string& str) {
    if (ParamFun) ParamFun(str);
}

}  // namespace cove

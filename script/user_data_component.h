#pragma once
// A per-node data slot for scripts.
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"
#include "bridge/lua_value.h"

namespace cove {

class UserDataComponent : public Component {
    COVE_COMPONENT(UserDataComponent)

public:
    int ParamInt = 0;
    double ParamDouble = 0;
    std::string ParamString;
    lua::Value ParamObject;  // any script value
    std::function<void(const std::string&)> ParamFun;

    // kept: scripts call it by this name (ExcuteFun).
    void ExcuteFun(const std::string& str);
};

}  // namespace cove

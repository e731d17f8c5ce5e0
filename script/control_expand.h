#pragma once
// Per-node data set in the scene data, read by the scene-node functions.
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class ControlExpand : public Component {
    COVE_COMPONENT(ControlExpand)

public:
    int ParamInt = 0;
    std::string ParamString;
    std::string ParamString2;
    Ref<Node> ParamObject;
};

}  // namespace cove

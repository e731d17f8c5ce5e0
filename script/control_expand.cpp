#include "script/control_expand.h"

namespace cove {

COVE_REGISTER_COMPONENT(ControlExpand) {
    type.Field("ParamInt", &ControlExpand::ParamInt);
    type.Field("ParamString", &ControlExpand::ParamString);
    type.Field("ParamString2", &ControlExpand::ParamString2);
    type.Field("ParamObject", &ControlExpand::ParamObject);
}

}  // namespace cove

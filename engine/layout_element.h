#pragma once
// The sizes a stacking layout gives a child: minimum, preferred and a share
// of the space left over. A negative value is "not set"; the layout then
// falls back to what the child's own layout group asks for, or to nothing.
#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class LayoutElement : public Component {
    COVE_COMPONENT(LayoutElement)
public:
    // Left out of every layout: the group neither places nor counts it.
    bool ignoreLayout = false;
    float minWidth = -1;
    float minHeight = -1;
    float preferredWidth = -1;
    float preferredHeight = -1;
    float flexibleWidth = -1;
    float flexibleHeight = -1;

    // Along one axis (0 horizontal, 1 vertical).
    float Min(int axis) const { return axis == 0 ? minWidth : minHeight; }
    float Preferred(int axis) const { return axis == 0 ? preferredWidth : preferredHeight; }
    float Flexible(int axis) const { return axis == 0 ? flexibleWidth : flexibleHeight; }
    void SetPreferred(int axis, float value) { (axis == 0 ? preferredWidth : preferredHeight) = value; }
    void SetMin(int axis, float value) { (axis == 0 ? minWidth : minHeight) = value; }
};

}  // namespace cove

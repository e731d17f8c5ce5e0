#pragma once
// When enabled, every sprite renderer on the node and below it casts and
// receives shadows.
#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class AutoShadow : public Component {
    COVE_COMPONENT(AutoShadow)

protected:
    void OnEnable() override;
};

}  // namespace cove

#include "widgets/widgets_components.h"

#include "engine/reflection.h"
#include "widgets/ui_root.h"

namespace cove {

void RegisterWidgetsComponents() {
    RegisterComponentTypes<UICapture, UIRoot>();
}

}  // namespace cove

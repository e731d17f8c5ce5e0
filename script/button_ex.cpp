#include "script/button_ex.h"

namespace cove {

COVE_REGISTER_COMPONENT(ButtonEx) {}

void ButtonEx::OnPointerClick(const PointerEventData& eventData) {
    if (ActionPointer) ActionPointer(eventData, node());
}

}  // namespace cove

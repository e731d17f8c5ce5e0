#include "script/button_ex.h"

namespace cove {

COVE_REGISTER_COMPONENT(ButtonEx) {
    type.Base<Button>();
}

void ButtonEx::OnPointerClick(const PointerEventData& eventData) {
    if (IsInteractable() && ActionPointer) ActionPointer(eventData, node());
}

void ButtonEx::OnPointerClick(const PointerEvent& e) {
    PointerEventData data;
    data.pointerId = e.pointerId;
    data.x = e.position.x;
    data.y = e.position.y;
    data.pressX = e.pressPosition.x;
    data.pressY = e.pressPosition.y;
    data.clickCount = e.clickCount;
    OnPointerClick(data);
}

}  // namespace cove

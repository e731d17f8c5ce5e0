#pragma once
// Pointer events of a UI element for scripts: a listener list per kind of
// event, raised when the element's node gets that event (from the pointer,
// or sent to the node alone, as a simulated tap does). A trigger takes
// every kind, so its node counts as handling each of them.
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/reflection.h"
#include "engine/ui_event.h"
#include "script/pointer_event_data.h"

namespace cove {

class EventTrigger : public Component,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler,
                     public SubmitHandler {
    COVE_COMPONENT(EventTrigger)
public:
    UIEvent<PointerEventData> onPointerDown;
    UIEvent<PointerEventData> onPointerUp;
    UIEvent<PointerEventData> onPointerClick;
    UIEvent<PointerEventData> onSubmit;

    void OnPointerDown(const PointerEvent& e) override { onPointerDown.Invoke(ToPointerEventData(e)); }
    void OnPointerUp(const PointerEvent& e) override { onPointerUp.Invoke(ToPointerEventData(e)); }
    void OnPointerClick(const PointerEvent& e) override { onPointerClick.Invoke(ToPointerEventData(e)); }
    void OnSubmit(const PointerEvent& e) override { onSubmit.Invoke(ToPointerEventData(e)); }
};

}  // namespace cove

#pragma once
// A button whose click goes only to the script's ActionPointer (with the
// pointer data and the button's node); the ordinary click is not raised. As a
// Button it is found as one and honours `interactable`.
#include <functional>

#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/reflection.h"
#include "engine/ui.h"
#include "script/pointer_event_data.h"

namespace cove {

class Node;

class ButtonEx : public Button {
    COVE_COMPONENT(ButtonEx)

public:
    std::function<void(const PointerEventData&, Node*)> ActionPointer;

    // A click with its pointer data; nothing happens while the button cannot
    // be interacted with.
    void OnPointerClick(const PointerEventData& eventData);
    // The click from the UI system.
    void OnPointerClick(const PointerEvent& e) override;
};

}  // namespace cove

#pragma once
// A button whose click goes only to the script's ActionPointer (with the
// pointer data and the button's node); the ordinary click is not raised.
#include <functional>

#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/reflection.h"
#include "script/pointer_event_data.h"

namespace cove {

class Node;

class ButtonEx : public Component, public PointerClickHandler {
    COVE_COMPONENT(ButtonEx)

public:
    std::function<void(const PointerEventData&, Node*)> ActionPointer;

    void OnPointerClick(const PointerEventData& eventData);
    // The click from the UI system.
    void OnPointerClick(const PointerEvent& e) override;
};

}  // namespace cove

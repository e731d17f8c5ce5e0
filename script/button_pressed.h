#pragma once
// Press, long press and release of a UI element, for scripts. The long press
// fires once per press, on the first frame after the threshold is exceeded;
// the release action fires on every release, even after the pointer left.
#include <functional>

#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/reflection.h"

namespace cove {

class ButtonPressed : public Component, public PointerDownHandler, public PointerUpHandler, public PointerExitHandler {
    COVE_COMPONENT(ButtonPressed)

public:
    float durationThreshold = 0.2f;
    std::function<void()> buttonPressed;
    std::function<void()> buttonPressedCallBack;
    std::function<void(int)> callIndex;
    std::function<void(int)> callBackIndex;

    bool isPointerDown = false;
    bool longPressTriggered = false;
    float timePressStarted = 0;

    // Pointer events; the UI system's arrive through the handlers below.
    void OnPointerDown();
    void OnPointerUp();
    void OnPointerExit();
    void OnPointerDown(const PointerEvent&) override { OnPointerDown(); }
    void OnPointerUp(const PointerEvent&) override { OnPointerUp(); }
    void OnPointerExit(const PointerEvent&) override { OnPointerExit(); }

    void EventCallByIndex(int index);
    void EventCallBackByIndex(int index);

    void Update() override;

private:
    static double Now();
};

}  // namespace cove

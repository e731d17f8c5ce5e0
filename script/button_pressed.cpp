#include "script/button_pressed.h"

#include "engine/engine.h"

namespace cove {

COVE_REGISTER_COMPONENT(ButtonPressed) { type.Field("durationThreshold", &ButtonPressed::durationThreshold); }

double ButtonPressed::Now() {
    Engine* engine = Engine::Current();
    return engine ? engine->Time().time : 0;
}

void ButtonPressed::OnPointerDown() {
    timePressStarted = static_cast<float>(Now());
    isPointerDown = true;
    longPressTriggered = false;
}

void ButtonPressed::OnPointerUp() {
    if (buttonPressedCallBack) buttonPressedCallBack();
    isPointerDown = false;
}

void ButtonPressed::OnPointerExit() { isPointerDown = false; }

void ButtonPressed::Update() {
    if (!isPointerDown || longPressTriggered) return;
    if (Now() - timePressStarted > durationThreshold) {
        longPressTriggered = true;
        if (buttonPressed) buttonPressed();
    }
}

void ButtonPressed::EventCallByIndex(int index) {
    if (callIndex) callIndex(index);
}

void ButtonPressed::EventCallBackByIndex(int index) {
    if (callBackIndex) callBackIndex(index);
}

}  // namespace cove

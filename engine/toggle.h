#pragma once
// An on/off switch of the headless UI kit: a click flips it; setting isOn
// raises onValueChanged when the value changes. Nothing is drawn beyond its
// graphics (a `graphic`, the check mark, is shown only while on).
#include "engine/ui.h"

namespace cove {

class Toggle : public Selectable, public PointerClickHandler {
    COVE_COMPONENT(Toggle)
public:
    UIEvent<bool> onValueChanged;
    // The check mark: active while the toggle is on.
    Ref<Node> graphic;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    // A click as a player makes one: flips the value; false (nothing
    // changes) when the toggle cannot be interacted with.
    bool Click();
    void OnPointerClick(const PointerEvent&) override { Click(); }

protected:
    void Awake() override;

private:
    void ShowGraphic();
    bool isOn_ = false;
};

}  // namespace cove

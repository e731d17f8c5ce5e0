/*
 * Clicks and the isOn property both go through SetIsOn, which keeps the check mark in step with
 * the value.
 */
#include "engine/toggle.h"

#include "engine/node.h"

namespace cove {

COVE_REGISTER_COMPONENT(Toggle) {
    type.Base<Selectable>()
        .Field("graphic", &Toggle::graphic)
        .Property<bool>(
            "isOn", [](const Toggle& t) { return t.isOn(); }, [](Toggle& t, bool on) { t.SetIsOn(on); });
}

void Toggle::Awake() {
    ShowGraphic();
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    // Listeners run last, so they already see the new value and mark.
    isOn_ = on;
    ShowGraphic();
    onValueChanged.Invoke(isOn_);
}

bool Toggle::Click() {
    if (!IsInteractable()) return false;
    SetIsOn(!isOn_);
    return true;
}

void Toggle::ShowGraphic() {
    if (Node* mark = graphic.Get()) mark->SetActive(isOn_);
}

}  // namespace cove

#include "tools/cove_host/click_driver.h"

#include "base/console.h"
#include "base/format.h"
#include "engine/engine.h"
#include "engine/ui.h"

namespace cove {

COVE_REGISTER_COMPONENT(ClickDriver) {}

Button* ClickDriver::FindPressable(const Engine& engine, std::string_view name) {
    for (Button* button : engine.FindComponentsOfType<Button>())
        // A button opened during this frame waits until its screen has started
        // (a login screen fills in its fields in Start).
        if (button->node()->name() == name && button->IsInteractable() && button->Started()) return button;
    return nullptr;
}

void ClickDriver::Install(Engine& engine, const std::vector<std::string>& names) {
    if (names.empty()) return;
    Node* node = engine.CreateNode("HostClickDriver");
    engine.KeepAcrossScenes(node);
    auto* driver = node->AddComponent<ClickDriver>();
    driver->pending.assign(names.begin(), names.end());
}

void ClickDriver::LateUpdate() {
    if (pending.empty()) return;
    Engine* engine = node()->engine();
    Button* button = engine ? FindPressable(*engine, pending.front()) : nullptr;
    if (!button) return;
    // The engine's one event system, which replays and scripts use too.
    EventSystem& events = engine->Events();
    if (auto centre = events.ScreenCentre(*button->node())) {
        Console::Log(
            Format("****** cove-host: pressing {0} at ({1}, {2})", pending.front(), centre->x, centre->y));
        events.Click(0, *centre);
    } else {
        Console::Error("###### cove-host: " + pending.front() + " has no rectangle on a canvas; not pressed");
    }
    pending.pop_front();
}

}  // namespace cove

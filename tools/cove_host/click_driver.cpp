#include "tools/cove_host/click_driver.h"

#include "base/console.h"
#include "base/format.h"
#include "engine/engine.h"
#include "engine/ui.h"

namespace cove {

COVE_REGISTER_COMPONENT(ClickDriver) {}

Button* ClickDriver::FindPressable(const Engine& engine, std::string_view name) {
    for (Button* button : engine.FindComponentsOfType<Button>())
        if (button->node()->name() == name && button->IsInteractable()) return button;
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
    if (!events_) events_ = std::make_unique<EventSystem>(*engine);
    Rect r = events_->ScreenRect(*button->node());
    Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
    Console::Log(Format("****** cove-host: pressing {0} at ({1}, {2})", pending.front(), centre.x, centre.y));
    events_->PointerDown(0, centre);
    events_->PointerUp(0, centre);
    pending.pop_front();
}

}  // namespace cove

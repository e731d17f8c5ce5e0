#pragma once
// Presses buttons for headless runs (`cove-host --click NAME`, repeatable):
// for each name in order, waits until an active, interactable button whose
// node has that name exists, then presses it once through the UI event
// system (pointer down and up at its centre; Engine::Events, the one that
// replays and scripts use) and logs the press. At most one
// press per frame, so each screen can react before the next name is tried.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/reflection.h"

namespace cove {

class Button;
class Engine;

class ClickDriver : public Component {
    COVE_COMPONENT(ClickDriver)

public:
    // Names still to press, first one next.
    std::deque<std::string> pending;

    // The first active, interactable, started button whose node is named `name`.
    static Button* FindPressable(const Engine& engine, std::string_view name);
    // Adds the driver on a node kept across scenes; nothing for no names.
    static void Install(Engine& engine, const std::vector<std::string>& names);

protected:
    void LateUpdate() override;
};

}  // namespace cove

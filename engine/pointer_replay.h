#pragma once
// Pointer input for headless runs, from a replay file: each line names a
// frame, a pointer event and where it lands.
//
//     # frame  event[:pointer]  x y | node
//     3  click  Canvas/Login/btn_login     # at the node's centre
//     5  down   540 960                    # screen pixels from the bottom left
//     6  move   560 960
//     7  up:0   560 960
//     9  click  btn_ok                     # a name alone: the first active node so named
//
// Events are down, up, move and click (down and up at once). The pointer id
// defaults to 0. A node is a path from a root ("Canvas/Login/btn_login") or
// a name found anywhere among the active nodes; a press on a node lands on
// the centre of its rectangle and goes through hit testing, so whatever
// covers the node takes it. Blank lines and text after "#" are ignored.
// Frames count from 1 (the first frame) and do not go backwards.
//
// The events of frame N are sent in that frame's LateUpdate, through the
// engine's one event system (Engine::Events); an event whose node is missing
// then is skipped with an error line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/reflection.h"

namespace cove {

class Engine;

struct PointerReplayEvent {
    enum class Kind { Down, Up, Move, Click };
    int64_t frame = 1;
    Kind kind = Kind::Click;
    int pointerId = 0;
    std::optional<Vec2> position;  // or the node:
    std::string node;
    int line = 0;
};

class PointerReplay : public Component {
    COVE_COMPONENT(PointerReplay)
public:
    // The events of a replay text; false with `error` ("name:line: fault").
    static bool Parse(std::string_view text, const std::string& sourceName,
                      std::vector<PointerReplayEvent>& events, std::string& error);
    // Reads and parses the file, then plays it on a node kept across scenes.
    // False (nothing installed) with `error` when the file is unreadable or
    // wrong.
    static bool Install(Engine& engine, const std::string& file, std::string& error);
    // Plays events already parsed.
    static PointerReplay* Install(Engine& engine, std::vector<PointerReplayEvent> events,
                                  std::string sourceName);

    std::vector<PointerReplayEvent> events;
    std::string sourceName;
    // Events sent so far.
    size_t Played() const { return next_; }

protected:
    void LateUpdate() override;

private:
    void Send(Engine& engine, const PointerReplayEvent& e);
    size_t next_ = 0;
};

}  // namespace cove

#pragma once
// The touch state of the input source, one snapshot per frame: the fingers
// on the screen, each with its id, screen position (pixels from the bottom
// left), movement since the previous frame and phase.
//
// Sources report raw changes at any time (Press, Move, Release, Cancel);
// they become visible at the start of the next frame (Engine::Step calls
// BeginFrame), so every component of one frame reads the same touches, as
// on a phone. A finger lifted since the previous frame is still listed for
// one frame with phase Ended; a finger pressed and lifted between two
// frames shows up once, as Ended.
//
// The sources: every pressed pointer of the engine's event system is a
// finger with the pointer's id (so replay files, scripts' EventSystem
// presses and a host's clicks are touches too, and a desktop window's
// mouse is one finger, pointer 0), and tests or tools may report fingers
// straight to this class.
#include <vector>

#include "engine/math.h"

namespace cove {

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    Vec2 deltaPosition;  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

class TouchInput {
public:
    // Whether touches are reported at all (a phone, or a desktop that plays
    // the mouse as a finger). When false, touchCount() is 0 whatever the
    // sources report; headless runs stand in for a phone, so it starts true.
    bool touchSupported = true;

    // This frame's fingers, in the order they went down.
    int touchCount() const { return touchSupported ? static_cast<int>(frame_.size()) : 0; }
    // Finger `index` of this frame; nullptr outside 0 .. touchCount() - 1.
    const Touch* GetTouch(int index) const;

    // Raw changes from a source; seen from the next frame on. A press of a
    // finger already down moves it; a move or release of a finger that is
    // not down is ignored.
    void Press(int fingerId, Vec2 position);
    void Move(int fingerId, Vec2 position);
    void Release(int fingerId, Vec2 position);
    void Cancel(int fingerId);
    // Whether the source holds the finger down now (before the next frame).
    bool IsDown(int fingerId) const;

    // Publishes the changes since the previous call as this frame's touches.
    void BeginFrame();

private:
    struct Finger {
        int id = 0;
        Vec2 position;
        Vec2 publishedPosition;
        bool published = false;  // listed in a frame already
        bool moved = false;      // since the last frame
        bool lifted = false;
        bool canceled = false;
    };
    Finger* Find(int fingerId);

    std::vector<Finger> fingers_;
    std::vector<Touch> frame_;
};

}  // namespace cove

/*
 * Collects raw finger changes in fingers_ and turns them into the per-frame list frame_. Press,
 * Move, Release and Cancel touch only fingers_; BeginFrame copies each finger out with one phase,
 * then drops those that ended.
 */
#include "engine/touch_input.h"

#include <algorithm>

namespace cove {

const Touch* TouchInput::GetTouch(int index) const {
    if (index < 0 || index >= touchCount()) return nullptr;
    return &frame_[static_cast<size_t>(index)];
}

// Skips ended fingers, so an id pressed again before the next frame gets a second entry: that
// frame lists it as Ended, then Began.
TouchInput::Finger* TouchInput::Find(int fingerId) {
    for (Finger& f : fingers_)
        if (f.id == fingerId && !f.lifted && !f.canceled) return &f;
    return nullptr;
}

bool TouchInput::IsDown(int fingerId) const {
    return std::any_of(fingers_.begin(), fingers_.end(),
                       [fingerId](const Finger& f) { return f.id == fingerId && !f.lifted && !f.canceled; });
}

void TouchInput::Press(int fingerId, Vec2 position) {
    if (Find(fingerId)) return Move(fingerId, position);
    Finger f;
    f.id = fingerId;
    f.position = position;
    f.publishedPosition = position;
    fingers_.push_back(f);
}

void TouchInput::Move(int fingerId, Vec2 position) {
    if (Finger* f = Find(fingerId)) {
        // Stays set once the finger has moved: going out and back within a frame reports Moved
        // with a zero delta.
        f->moved = f->moved || position != f->position;
        f->position = position;
    }
}

void TouchInput::Release(int fingerId, Vec2 position) {
    if (Finger* f = Find(fingerId)) {
        Move(fingerId, position);
        f->lifted = true;
    }
}

void TouchInput::Cancel(int fingerId) {
    if (Finger* f = Find(fingerId)) f->canceled = true;
}

void TouchInput::BeginFrame() {
    frame_.clear();
    for (Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        // A finger's first listing has no earlier position to compare with.
        t.deltaPosition = f.published ? f.position - f.publishedPosition : Vec2{};
        // Order matters: an end outranks Began, and Began outranks Moved.
        if (f.canceled)
            t.phase = TouchPhase::Canceled;
        else if (f.lifted)
            t.phase = TouchPhase::Ended;
        else if (!f.published)
            t.phase = TouchPhase::Began;
        else
            t.phase = f.moved ? TouchPhase::Moved : TouchPhase::Stationary;
        frame_.push_back(t);
        f.published = true;
        f.moved = false;
        f.publishedPosition = f.position;
    }
    // A finger that ended is listed this once.
    std::erase_if(fingers_, [](const Finger& f) { return f.lifted || f.canceled; });
}

}  // namespace cove

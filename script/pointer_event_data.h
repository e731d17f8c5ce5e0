#pragma once
// What a pointer event carries to scripts (the click of a ButtonEx, drags).
#include "engine/event_system.h"

namespace cove {

struct PointerEventData {
    int pointerId = 0;
    double x = 0;  // screen position
    double y = 0;
    double pressX = 0;  // where the press began
    double pressY = 0;
    int clickCount = 1;
};

inline PointerEventData ToPointerEventData(const PointerEvent& e) {
    PointerEventData data;
    data.pointerId = e.pointerId;
    data.x = e.position.x;
    data.y = e.position.y;
    data.pressX = e.pressPosition.x;
    data.pressY = e.pressPosition.y;
    data.clickCount = e.clickCount;
    return data;
}

}  // namespace cove

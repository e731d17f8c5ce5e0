#pragma once
// What a pointer event carries to scripts (the click of a ButtonEx).
namespace cove {

struct PointerEventData {
    int pointerId = 0;
    double x = 0;  // screen position
    double y = 0;
    double pressX = 0;  // where the press began
    double pressY = 0;
    int clickCount = 1;
};

}  // namespace cove

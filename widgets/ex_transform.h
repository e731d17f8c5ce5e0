#pragma once
// Scene-node functions for scripts that take and return plain numbers.
namespace cove {

class RectTransform;

class Ex_Transform {
public:
    // Cover fit: sizes `trans` to whole numbers that cover the UI reference
    // resolution (Game::Resolution) at the picture's aspect x : y. Does
    // nothing without a rectangle, a resolution or a positive aspect.
    static void SetRTScaleSuit(RectTransform* trans, int x, int y);
};

}  // namespace cove

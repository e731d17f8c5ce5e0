#pragma once
// A progress bar or slider of the headless UI kit: a value between its
// minimum and maximum, kept in range. Nothing is drawn.
#include "engine/ui.h"

namespace cove {

class Slider : public Selectable {
    COVE_COMPONENT(Slider)
public:
    float minValue = 0;
    float maxValue = 1;
    UIEvent<float> onValueChanged;

    float value() const { return value_; }
    // Clamps to [minValue, maxValue]; onValueChanged when the value changed.
    void SetValue(float v);
    // The value's place between the minimum (0) and the maximum (1).
    float normalizedValue() const;

private:
    float value_ = 0;
};

}  // namespace cove

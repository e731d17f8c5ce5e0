#include "engine/slider.h"

#include <algorithm>

namespace cove {

COVE_REGISTER_COMPONENT(Slider) {
    type.Base<Selectable>()
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Property<float>(
            "value", [](const Slider& s) { return s.value(); }, [](Slider& s, float v) { s.SetValue(v); });
}

void Slider::SetValue(float v) {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (v == value_) return;
    value_ = v;
    onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
    return maxValue == minValue ? 0 : (value_ - minValue) / (maxValue - minValue);
}

}  // namespace cove

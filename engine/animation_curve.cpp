#include "engine/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace cove {

namespace {

bool EarlierKey(const Keyframe& a, const Keyframe& b) {
    return a.time < b.time;
}

float Segment(const Keyframe& a, const Keyframe& b, float time) {
    float span = b.time - a.time;
    if (!(span > 0)) return b.value;
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
    float s = (time - a.time) / span;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    SetKeys(std::move(keys));
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    std::stable_sort(keys.begin(), keys.end(), EarlierKey);
    keys_ = std::move(keys);
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (!(time > keys_.front().time)) return keys_.front().value;
    if (!(time < keys_.back().time)) return keys_.back().value;
    auto next = std::upper_bound(keys_.begin(), keys_.end(), Keyframe{time}, EarlierKey);
    return Segment(*(next - 1), *next, time);
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto at = std::upper_bound(keys_.begin(), keys_.end(), key, EarlierKey);
    auto inserted = keys_.insert(at, key);
    return static_cast<int>(inserted - keys_.begin());
}

bool AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length()) return false;
    keys_.erase(keys_.begin() + index);
    return true;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

}  // namespace cove

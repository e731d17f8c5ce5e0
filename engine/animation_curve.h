#pragma once
// Animation curves: keyframes with a time, a value and the slopes on either
// side, evaluated piecewise as cubic Hermite splines. Outside the keys the
// curve holds its first or last value. An infinite slope on either side of a
// segment makes it a step: the segment keeps the earlier key's value.
//
// In scene and template files a curve is an object with its keys:
//     { "keys": [ { "time": 0, "value": 0, "inTangent": 0, "outTangent": 2 },
//                 { "time": 1, "value": 1 } ] }
// (tangents default to 0; "Infinity" or "-Infinity" for a step). A list of
// curves is a JSON array of such objects.
#include <vector>

namespace cove {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving the key

    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // The keys, sorted by time (keys of equal time keep their order).
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // 0 for a curve without keys.
    float Evaluate(float time) const;

    // Inserts in time order; returns the new key's index.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value}); }
    // False when `index` is out of range.
    bool RemoveKey(int index);
    const std::vector<Keyframe>& keys() const { return keys_; }
    void SetKeys(std::vector<Keyframe> keys);
    int length() const { return static_cast<int>(keys_.size()); }

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // A smooth S from (t0, v0) to (t1, v1) with flat ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    std::vector<Keyframe> keys_;
};

using CurveList = std::vector<AnimationCurve>;

}  // namespace cove

// Animation curves: Hermite segments between keys, held ends, steps.
#include <gtest/gtest.h>

#include <limits>

#include "engine/animation_curve.h"

namespace cove {
namespace {

TEST(AnimationCurve, EvaluatesCubicHermiteSegmentsFromTheKeysSlopes) {
    AnimationCurve flatEnds({{0, 0, 0, 0}, {1, 1, 0, 0}});
    AnimationCurve rising({{0, 0, 0, 2}, {1, 0, 0, 0}});
    AnimationCurve wide({{0, 0, 0, 1}, {2, 2, 1, 0}});  // slopes scale with the segment's length
    struct Case {
        const AnimationCurve* curve;
        float time;
        float value;
    };
    const Case cases[] = {
        {&flatEnds, 0.0f, 0.0f}, {&flatEnds, 0.25f, 0.15625f}, {&flatEnds, 0.5f, 0.5f},
        {&flatEnds, 1.0f, 1.0f}, {&rising, 0.5f, 0.25f},       {&wide, 1.0f, 1.0f},
        {&wide, 0.5f, 0.5f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.time), c.value, 1e-5f) << c.time;
}

TEST(AnimationCurve, HoldsItsEndValuesOutsideTheKeys) {
    AnimationCurve curve({{1, 3, 5, 5}, {2, 7, 5, 5}});
    EXPECT_FLOAT_EQ(curve.Evaluate(-10), 3);
    EXPECT_FLOAT_EQ(curve.Evaluate(10), 7);
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(0.5f), 0);
    EXPECT_FLOAT_EQ(AnimationCurve({{4, 9}}).Evaluate(0), 9);
}

TEST(AnimationCurve, InfiniteSlopeMakesAStep) {
    const float inf = std::numeric_limits<float>::infinity();
    AnimationCurve step({{0, 1, 0, inf}, {1, 5, 0, 0}});
    EXPECT_FLOAT_EQ(step.Evaluate(0.99f), 1);
    EXPECT_FLOAT_EQ(step.Evaluate(1), 5);
}

TEST(AnimationCurve, KeysStayInTimeOrder) {
    AnimationCurve curve({{2, 20}, {0, 0}, {1, 10}});
    ASSERT_EQ(curve.length(), 3);
    EXPECT_FLOAT_EQ(curve.keys()[0].time, 0);
    EXPECT_FLOAT_EQ(curve.keys()[2].time, 2);
    EXPECT_EQ(curve.AddKey(1.5f, 15), 2);
    EXPECT_TRUE(curve.RemoveKey(0));
    EXPECT_FALSE(curve.RemoveKey(3));
    EXPECT_FLOAT_EQ(curve.keys()[0].time, 1);
}

TEST(AnimationCurve, LinearIsAStraightLine) {
    AnimationCurve line = AnimationCurve::Linear(0, 10, 4, 30);
    for (float t : {0.0f, 1.0f, 2.5f, 4.0f}) EXPECT_NEAR(line.Evaluate(t), 10 + 5 * t, 1e-4f) << t;
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-6f);
    EXPECT_LT(ease.Evaluate(0.1f), 0.1f);
}

}  // namespace
}  // namespace cove

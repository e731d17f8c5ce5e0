#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/test_support.h"
#include "widgets/ex_vector.h"

namespace cove {
namespace {

TEST(ExVector, TextFormsReadBackAsTheyWereWritten) {
    EXPECT_EQ("x:1.000 y:-2.500 z:0.000", Ex_Vector::PrintStr({1, -2.5f, -0.0001f}));
    EXPECT_EQ("x:0.123 y:1234567.000 z:0.000", Ex_Vector::PrintStr({0.1234f, 1234567, 0}));
    EXPECT_EQ("1,2.5,-3", Ex_Vector::ToStr(Vec3{1, 2.5f, -3}));
    EXPECT_EQ("0.1,100000", Ex_Vector::ToStr(Vec2{0.1f, 1e5f}));
    EXPECT_EQ("-7,2147483647", Ex_Vector::ToStr(Vec2Int{-7, 2147483647}));
    EXPECT_EQ("1e-07,3.4e+38,0", Ex_Vector::ToStr(Vec3{1e-7f, 3.4e38f, 0}));
    const Vec3 odd[] = {{0.1f, 1.0f / 3, -1e-7f}, {3.4e38f, -1.17e-38f, 12345.678f}, {0.0001f, 1e14f, -0.f}};
    for (Vec3 v : odd) EXPECT_EQ(v, Ex_Vector::FromStr3(Ex_Vector::ToStr(v))) << Ex_Vector::ToStr(v);
    EXPECT_EQ((Vec2{0.1f, 1.0f / 3}), Ex_Vector::FromStr2(Ex_Vector::ToStr(Vec2{0.1f, 1.0f / 3})));
}

TEST(ExVector, PartsThatDoNotParseReadAsZero) {
    test::ConsoleCapture console;
    EXPECT_EQ((Vec2Int{3, 0}), Ex_Vector::FromStr2Int("3,x"));
    EXPECT_EQ((Vec2Int{-4, 5}), Ex_Vector::FromStr2Int(" -4 , +5 "));
    EXPECT_EQ((Vec2Int{0, 1}), Ex_Vector::FromStr2Int("99999999999,1")) << "outside the range";
    EXPECT_EQ((Vec2Int{0, 0}), Ex_Vector::FromStr2Int("1.5,2e3"));
    EXPECT_EQ((Vec3{1.5f, 0, -2}), Ex_Vector::FromStr3("1.5,abc,-2,9"));
    EXPECT_EQ((Vec2{0, 0}), Ex_Vector::FromStr2(""));
    EXPECT_EQ((Vec4{1, 2, 3, 4}), Ex_Vector::FromStr4("1,2,3,4"));
    EXPECT_EQ((Rect{1, 2, 30, 40}), Ex_Vector::FromStrRect("1,2,30,40"));
    EXPECT_TRUE(console.Messages(ConsoleMessageType::Error).empty());
}

TEST(ExVector, TooFewPartsGiveTheZeroValueAndAnErrorLine) {
    test::ConsoleCapture console;
    EXPECT_EQ(Vec3{}, Ex_Vector::FromStr3("1,2"));
    EXPECT_EQ(Vec3{}, Ex_Vector::FromStr3(""));
    EXPECT_EQ(Vec2{}, Ex_Vector::FromStr2("5"));
    EXPECT_EQ(Vec2Int{}, Ex_Vector::FromStr2Int(""));
    EXPECT_EQ(Vec4{}, Ex_Vector::FromStr4("1,2,3"));
    EXPECT_EQ(Rect{}, Ex_Vector::FromStrRect("1"));
    EXPECT_EQ(6u, console.Messages(ConsoleMessageType::Error).size());
}

TEST(ExVector, WholeNumberVectorsTruncateTowardsZero) {
    struct Case {
        Vec3 v;
        Vec2Int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{1.9f, -1.9f, 5}, {1, -1}},
        {{-0.5f, 0.5f, 0}, {0, 0}},
        {{3e9f, -3e9f, 0}, {2147483647, -2147483647 - 1}},
        {{nan, 2, 0}, {0, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Ex_Vector::ToVector2Int(c.v)) << c.v.x << "," << c.v.y;
    EXPECT_EQ((Vec2Int{4, -5}), Ex_Vector::ToVector2Int(Vec3Int{4, -5, 6}));
    EXPECT_EQ((Vec2{1, 2}), Ex_Vector::ToVector2(Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace cove

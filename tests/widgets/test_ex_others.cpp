/*
 * Checks how JSON members become numbers and texts with a default to fall back on, and how
 * animation states and network reachability are reported. Int, Float and Of build members by hand
 * with just the fields their kind needs, so no parser is involved. The animation test works on a
 * real Animation component, and there nulls and unknown names give an empty result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/animation.h"
#include "engine/engine.h"
#include "widgets/ex_others.h"

namespace cove {
namespace {

JsonMember Int(int64_t v) {
    JsonMember m;
    m.kind = JsonMember::Integer;
    m.integer = v;
    return m;
}
// text is the number as written in the JSON; GetString returns it, while the numeric getters work
// from number.
JsonMember Float(double v, std::string text = "") {
    JsonMember m;
    m.kind = JsonMember::Float;
    m.number = v;
    m.text = std::move(text);
    return m;
}
JsonMember Of(JsonMember::Kind kind, std::string text) {
    JsonMember m;
    m.kind = kind;
    m.text = std::move(text);
    return m;
}

TEST(ExOthers, NumbersFromJsonMembersWithDefaultsAndClamping) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        JsonMember member;
        double asDouble;
        int asInt;
    };
    // With -1 as the default, a member that is not a number gives -1 from both getters, even the
    // string "12". GetInt cuts off the fraction, -2.9 to -2, and holds values beyond 32 bits at
    // the nearest limit. NaN passes through GetDouble but has no integer, so GetInt falls back to
    // -1.
    const Case cases[] = {
        {"missing", JsonMember{}, -1, -1},
        {"integer", Int(42), 42, 42},
        {"float truncates towards zero", Float(-2.9), -2.9, -2},
        {"float above the range", Float(3e10), 3e10, 2147483647},
        {"integer below the range", Int(-5000000000), -5e9, -2147483647 - 1},
        {"infinity", Float(inf), inf, 2147483647},
        {"NaN gives the default", Float(std::nan("")), std::nan(""), -1},
        {"a string", Of(JsonMember::String, "12"), -1, -1},
        {"an object", Of(JsonMember::Other, "{}"), -1, -1},
    };
    for (const Case& c : cases) {
        double d = Ex_Others::GetDouble(c.member, -1);
        // NaN is not equal even to itself, so EXPECT_EQ would fail on it.
        if (std::isnan(c.asDouble))
            EXPECT_TRUE(std::isnan(d)) << c.what;
        else
            EXPECT_EQ(c.asDouble, d) << c.what;
        EXPECT_EQ(c.asInt, Ex_Others::GetInt(c.member, -1)) << c.what;
    }
}

TEST(ExOthers, TextsFromJsonMembers) {
    EXPECT_EQ("dflt", Ex_Others::GetString(JsonMember{}, "dflt"));
    EXPECT_EQ("abc", Ex_Others::GetString(Of(JsonMember::String, "abc"), "dflt"));
    EXPECT_EQ("", Ex_Others::GetString(Of(JsonMember::String, ""), "dflt")) << "an empty string is a string";
    // Int leaves text empty, so "7" is formed from the integer.
    EXPECT_EQ("7", Ex_Others::GetString(Int(7), "dflt"));
    EXPECT_EQ("1.5", Ex_Others::GetString(Float(1.5, "1.5"), "dflt"));
    EXPECT_EQ("[1,2]", Ex_Others::GetString(Of(JsonMember::Other, "[1,2]"), "dflt"));
    EXPECT_FALSE(Ex_Others::StoresString(""));
    EXPECT_TRUE(Ex_Others::StoresString("x"));
}

TEST(ExOthers, AnimationStatesAndReachability) {
    Engine engine;
    auto* anim = engine.CreateNode("n")->AddComponent<Animation>();
    anim->AddClip("idle", 1, true);
    anim->AddClip("run", 1, true);
    anim->AddClip("jump", 1);
    EXPECT_EQ(std::nullopt, Ex_Others::GetCurrentAnimName(anim));
    anim->Play("jump");
    // Setting the flag by hand makes two clips play at once. "run" was added before "jump", so it
    // is the one reported, although "jump" was started by Play.
    anim->GetState("run")->playing = true;
    EXPECT_EQ("run", Ex_Others::GetCurrentAnimName(anim)) << "the first playing one in the animation's order";
    EXPECT_EQ(anim->GetState("idle"), Ex_Others::GetState(anim, "idle"));
    EXPECT_EQ(nullptr, Ex_Others::GetState(anim, "swim"));
    EXPECT_EQ(nullptr, Ex_Others::GetState(nullptr, "idle"));
    EXPECT_EQ(std::nullopt, Ex_Others::GetCurrentAnimName(nullptr));
    EXPECT_EQ(0, Ex_Others::ToNum(NetworkReachability::NotReachable));
    EXPECT_EQ(1, Ex_Others::ToNum(NetworkReachability::ViaCarrier));
    EXPECT_EQ(2, Ex_Others::ToNum(NetworkReachability::ViaLocalArea));
}

}  // namespace
}  // namespace cove

/*
 * Looks up animation states and turns a JsonMember, already read from a script table, into a
 * double, int or string. The functions keep no state, and the member's kind alone decides between
 * conversion and default.
 */
#include "widgets/ex_others.h"

#include <cmath>
#include <limits>

#include "engine/animation.h"

namespace cove {

AnimationState* Ex_Others::GetState(Animation* anim, std::string_view name) {
    return anim ? anim->GetState(name) : nullptr;
}

std::optional<std::string> Ex_Others::GetCurrentAnimName(const Animation* anim) {
    if (!anim) return std::nullopt;
    for (const AnimationState& state : anim->states)
        if (state.playing) return state.name;
    return std::nullopt;
}

double Ex_Others::GetDouble(const JsonMember& member, double defaultValue) {
    switch (member.kind) {
        case JsonMember::Integer:
            return static_cast<double>(member.integer);
        case JsonMember::Float:
            return member.number;
        // A string holding digits is not parsed; it gives the default like a missing member.
        default:
            return defaultValue;
    }
}

int Ex_Others::GetInt(const JsonMember& member, int defaultValue) {
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    switch (member.kind) {
        case JsonMember::Integer:
            // Compared as 64-bit values before narrowing, so 3000000000 gives 2147483647 and does
            // not wrap.
            return member.integer < lo ? lo : member.integer > hi ? hi : static_cast<int>(member.integer);
        case JsonMember::Float: {
            double v = std::trunc(member.number);
            // NaN would pass both limit tests below and reach the cast, so it leaves here.
            // Truncation makes -2.7 into -2.
            if (std::isnan(v)) return defaultValue;
            return v <= lo ? lo : v >= hi ? hi : static_cast<int>(v);
        }
        default:
            return defaultValue;
    }
}

std::string Ex_Others::GetString(const JsonMember& member, const std::string& defaultValue) {
    switch (member.kind) {
        case JsonMember::Missing:
            return defaultValue;
        case JsonMember::Integer:
            return std::to_string(member.integer);
        case JsonMember::Float:
            return member.text;
        default:
            return member.text;
    }
}

}  // namespace cove

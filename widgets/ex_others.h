#pragma once
// Animation states, JSON value access and network reachability for scripts.
//
// The JSON functions work on one member of a JSON object as the getters see
// it (JsonMember): scripts hand in decoded tables, the bindings read the
// member into this form and write numbers and texts back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_services.h"

namespace cove {

class Animation;
struct AnimationState;

// One member of a JSON object, as far as the getters care.
struct JsonMember {
    enum Kind { Missing, Integer, Float, String, Other } kind = Missing;
    int64_t integer = 0;
    double number = 0;
    // The text of a string; for Float and Other, the member's JSON text.
    std::string text;
};

class Ex_Others {
public:
    // 0 unreachable, 1 through the carrier's data network, 2 through a local
    // area network.
    static int ToNum(NetworkReachability net) { return static_cast<int>(net); }
    // The named state, or none (also for a missing animation).
    static AnimationState* GetState(Animation* anim, std::string_view name);
    // The first state, in the animation's order, that plays; none if none does.
    static std::optional<std::string> GetCurrentAnimName(const Animation* anim);

    // defaultValue when the member is missing or not a number.
    static double GetDouble(const JsonMember& member, double defaultValue);
    // The same; a float is truncated towards zero, and a number outside the
    // 32-bit range gives its nearest end (NaN gives defaultValue).
    static int GetInt(const JsonMember& member, int defaultValue);
    // defaultValue when missing; the text of a string; otherwise the
    // member's JSON text.
    static std::string GetString(const JsonMember& member, const std::string& defaultValue);
    // Whether SetString stores the value: only a non-empty one.
    static bool StoresString(std::string_view value) { return !value.empty(); }
};

}  // namespace cove

#pragma once
// Vectors to and from text for scripts. Numbers are written in their
// shortest form that reads back to the same value, with a full stop as the
// decimal mark whatever the locale, so FromStr reads what ToStr wrote.
//
// FromStr splits at ","; a part that does not parse reads as 0. A text with
// fewer parts than the value needs gives the zero value and one "######"
// error line (the empty text for two floats is the zero value, quietly).
#include <string>
#include <string_view>

#include "engine/math.h"

namespace cove {

class Ex_Vector {
public:
    // "x:{0} y:{1} z:{2}", each with three decimals.
    static std::string PrintStr(Vec3 vt3);
    static std::string ToStr(Vec3 v);
    static std::string ToStr(Vec2 v);
    static std::string ToStr(Vec2Int v);

    static Vec3 FromStr3(std::string_view str);
    static Vec2 FromStr2(std::string_view str);
    static Vec2Int FromStr2Int(std::string_view str);
    static Vec4 FromStr4(std::string_view str);
    static Rect FromStrRect(std::string_view str);

    static Vec2 ToVector2(Vec3 v) { return {v.x, v.y}; }
    // Truncated towards zero; NaN reads as 0 and values past the integer
    // range as its nearest end.
    static Vec2Int ToVector2Int(Vec3 v);
    static Vec2Int ToVector2Int(Vec3Int v) { return {v.x, v.y}; }

    // One part as a float or an integer (0 when it does not parse); spaces
    // around it are allowed.
    static float ParseFloat(std::string_view part);
    static int ParseInt(std::string_view part);
    // The shortest text that reads back as `value`.
    static std::string FloatText(float value);
};

}  // namespace cove

/*
 * Turns vectors into comma-separated text and back through std::to_chars and std::from_chars,
 * which ignore the locale. Reading goes through Parts, which splits the text and checks the count,
 * and then through ParseFloat or ParseInt for each part. Writing goes through FloatText, or
 * through Fixed3 for display text that drops digits. The parts are views into the caller's text,
 * so it must outlive them. No state is kept between calls.
 */
#include "widgets/ex_vector.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "base/console.h"
#include "base/format.h"

namespace cove {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Empty parts are kept: "1,,3" gives three parts and an empty text gives one, so the result is
// never empty.
std::vector<std::string_view> Split(std::string_view str) {
    std::vector<std::string_view> parts;
    while (true) {
        size_t comma = str.find(',');
        parts.push_back(str.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        str.remove_prefix(comma + 1);
    }
}

// The parts, or none (with an error line) when fewer than `needed`.
std::optional<std::vector<std::string_view>> Parts(std::string_view str, size_t needed, const char* what) {
    std::vector<std::string_view> parts = Split(str);
    // Extra parts are allowed and ignored: "1,2,3,4" read as three floats gives (1, 2, 3).
    if (parts.size() >= needed) return parts;
    Console::Error(Format("###### Ex_Vector.FromStr: \"{0}\" has {1} of the {2} parts of a {3}", str,
                          parts.size(), needed, what));
    return std::nullopt;
}

std::string Fixed3(float v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
    std::string text = ec == std::errc() ? std::string(buffer, end) : "0.000";
    // A small negative such as -0.0004 rounds to "-0.000"; the sign is dropped.
    if (text == "-0.000") text = "0.000";
    return text;
}

int Saturate(float v) {
    if (std::isnan(v)) return 0;
    // As a float this constant rounds up to 2147483648, so the test catches every value too large
    // for the cast below, where the result would be undefined.
    if (v >= 2147483647.f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);  // truncates towards zero
}

}  // namespace

float Ex_Vector::ParseFloat(std::string_view part) {
    part = Trim(part);
    // std::from_chars does not accept a leading plus sign.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be a number: "3x" stops before its end and gives 0, as does a value out
    // of range.
    if (ec != std::errc() || end != part.data() + part.size()) return 0;
    return value;
}

int Ex_Vector::ParseInt(std::string_view part) {
    part = Trim(part);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return 0;
    return value;
}

std::string Ex_Vector::FloatText(float value) {
    char buffer[64];
    // Plain digits for the sizes game data has; the exponent form beyond.
    float magnitude = std::fabs(value);
    // 0.5 is written as "0.5", while 1e20 takes the shorter of the two notations.
    bool plain = value == 0 || (magnitude >= 1e-4f && magnitude < 1e15f);
    auto [end, ec] = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                           : std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

std::string Ex_Vector::PrintStr(Vec3 v) {
    return "x:" + Fixed3(v.x) + " y:" + Fixed3(v.y) + " z:" + Fixed3(v.z);
}

std::string Ex_Vector::ToStr(Vec3 v) {
    return FloatText(v.x) + "," + FloatText(v.y) + "," + FloatText(v.z);
}

std::string Ex_Vector::ToStr(Vec2 v) {
    return FloatText(v.x) + "," + FloatText(v.y);
}

std::string Ex_Vector::ToStr(Vec2Int v) {
    return std::to_string(v.x) + "," + std::to_string(v.y);
}

Vec3 Ex_Vector::FromStr3(std::string_view str) {
    auto p = Parts(str, 3, "Vector3");
    if (!p) return {};
    return {ParseFloat((*p)[0]), ParseFloat((*p)[1]), ParseFloat((*p)[2])};
}

Vec2 Ex_Vector::FromStr2(std::string_view str) {
    if (str.empty()) return {};
    auto p = Parts(str, 2, "Vector2");
    if (!p) return {};
    return {ParseFloat((*p)[0]), ParseFloat((*p)[1])};
}

Vec2Int Ex_Vector::FromStr2Int(std::string_view str) {
    auto p = Parts(str, 2, "Vector2Int");
    if (!p) return {};
    return {ParseInt((*p)[0]), ParseInt((*p)[1])};
}

Vec4 Ex_Vector::FromStr4(std::string_view str) {
    auto p = Parts(str, 4, "Vector4");
    if (!p) return {};
    return {ParseFloat((*p)[0]), ParseFloat((*p)[1]), ParseFloat((*p)[2]), ParseFloat((*p)[3])};
}

Rect Ex_Vector::FromStrRect(std::string_view str) {
    auto p = Parts(str, 4, "Rect");
    if (!p) return {};
    return {ParseFloat((*p)[0]), ParseFloat((*p)[1]), ParseFloat((*p)[2]), ParseFloat((*p)[3])};
}

Vec2Int Ex_Vector::ToVector2Int(Vec3 v) {
    return {Saturate(v.x), Saturate(v.y)};
}

}  // namespace cove

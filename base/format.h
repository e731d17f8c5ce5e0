#pragma once
// Composite formatting, the form the runtime's messages are written in:
// "{0}", "{1:F1}", "{2:x2}", "{{" and "}}", with an optional alignment
// ("{0,5}" pads on the left, "{0,-5}" on the right, in characters).
//
// Supported format strings: none or "G" (the value's plain text), "Fn" fixed
// point, "Dn" zero-padded integers, "xn"/"Xn" hexadecimal, "Nn" grouped
// thousands, and custom patterns of '0' and '#' around one '.', with ','
// for thousands groups or (right before the point) scaling, such as "0.000",
// "0.0#" or "#,##0". Other format strings print as written.
// Doubles print their shortest round-trip text, booleans "True"/"False".
//
// Bad input never throws: an item whose index has no argument, or that is not
// closed, is copied to the output as written.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace cove {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Double, Float, Bool, Text };

    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>)
    FormatArg(T v) : kind_(Kind::Signed), i_(v), bits_(sizeof(T) * 8) {}
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>)
    FormatArg(T v) : kind_(Kind::Unsigned), u_(v), bits_(sizeof(T) * 8) {}
    FormatArg(double v) : kind_(Kind::Double), d_(v) {}
    FormatArg(float v) : kind_(Kind::Float), d_(v) {}
    FormatArg(bool v) : kind_(Kind::Bool), b_(v) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), s_(v ? v : "") {}
    FormatArg(const std::string& v) : kind_(Kind::Text), s_(v) {}

    Kind kind() const { return kind_; }
    // The value's text under a format string ("" for the plain text).
    std::string ToString(std::string_view spec = {}) const;

private:
    Kind kind_;
    union {
        int64_t i_;
        uint64_t u_;
        double d_;
        bool b_;
    };
    std::string_view s_;
    int bits_ = 64;
};

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args);
// The same for an argument list built at run time.
std::string FormatList(std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return FormatList(format, {FormatArg(args)...});
}

// A double's shortest round-trip text: plain notation for exponents -5..14,
// "d.dddE+xx" otherwise ("0.1", "1E+20", "-0").
std::string DoubleToString(double value);
std::string FloatToString(float value);

}  // namespace cove

#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/utf8.h"

namespace cove {
namespace {

// Re-lays the shortest scientific digits of to_chars: plain notation for
// exponents -5..14, "d.dddE+xx" otherwise.
std::string LayOutShortest(const char* sci, bool negative) {
    std::string_view text(sci);
    size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string out = negative ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        char buf[16];
        std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + buf;
    }
    if (exponent < 0) return out + "0." + std::string(-exponent - 1, '0') + digits;
    if (static_cast<int>(digits.size()) <= exponent + 1)
        return out + digits + std::string(exponent + 1 - digits.size(), '0');
    return out + digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
}

template <typename F>
std::string ShortestText(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific);
    *res.ptr = '\0';
    return LayOutShortest(buf, value < 0);
}

int ParsePrecision(std::string_view spec, int fallback) {
    if (spec.size() <= 1) return fallback;
    int n = 0;
    for (char c : spec.substr(1)) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
        if (n > 99) return -1;
    }
    return n;
}

// Fixed-point text. A negative value that rounds to zero prints without its sign.
std::string Fixed(double value, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string out(buf);
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string Grouped(const std::string& fixed) {
    size_t start = fixed[0] == '-' ? 1 : 0;
    size_t dot = fixed.find('.');
    size_t intEnd = dot == std::string::npos ? fixed.size() : dot;
    std::string out = fixed.substr(0, start);
    for (size_t i = start; i < intEnd; ++i) {
        out += fixed[i];
        size_t remaining = intEnd - i - 1;
        if (remaining > 0 && remaining % 3 == 0) out += ',';
    }
    return out + fixed.substr(intEnd);
}

// Custom patterns such as "0.000", "00", "0.0#", "#,##0": digit places
// around at most one ".", with "," for thousands groups.
bool IsCustomPattern(std::string_view spec) {
    if (spec.find_first_of("0#") == std::string_view::npos) return false;
    for (char c : spec)
        if (c != '0' && c != '#' && c != '.' && c != ',') return false;
    return spec.find('.') == spec.rfind('.');
}

// Every run of three integer digits from the right set off by ",".
std::string GroupThousands(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        size_t remaining = digits.size() - i - 1;
        if (remaining > 0 && remaining % 3 == 0) out += ',';
    }
    return out;
}

// A value under a custom pattern. Only optional places and nothing
// significant write nothing at all, as "#" does for 0.
std::string Custom(double value, std::string_view spec) {
    size_t dot = spec.find('.');
    std::string_view intPart = spec.substr(0, dot);
    std::string fracPart(dot == std::string_view::npos ? std::string_view{} : spec.substr(dot + 1));
    std::erase(fracPart, ',');
    // Commas right before the point (or the end) divide by 1000 each; a
    // comma between digit places asks for thousands groups.
    size_t lastPlace = intPart.find_last_of("0#");
    size_t firstPlace = intPart.find_first_of("0#");
    if (lastPlace != std::string_view::npos) {
        for (char c : intPart.substr(lastPlace + 1))
            if (c == ',') value /= 1000;
    }
    const bool grouped = lastPlace != std::string_view::npos &&
                         intPart.substr(firstPlace, lastPlace - firstPlace).find(',') != std::string_view::npos;
    int minInt = 0;
    for (char c : intPart) minInt += c == '0';
    int minFrac = 0;
    for (char c : fracPart) minFrac += c == '0';
    int maxFrac = static_cast<int>(fracPart.size());

    std::string text = Fixed(value, maxFrac);
    bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    size_t p = text.find('.');
    std::string ip = p == std::string::npos ? text : text.substr(0, p);
    std::string fp = p == std::string::npos ? "" : text.substr(p + 1);
    while (static_cast<int>(fp.size()) > minFrac && fp.back() == '0') fp.pop_back();
    if (ip == "0" && minInt == 0) ip.clear();
    while (static_cast<int>(ip.size()) < minInt) ip.insert(0, "0");
    if (grouped) ip = GroupThousands(ip);
    std::string out = ip;
    if (!fp.empty()) out += "." + fp;
    if (negative && out.find_first_not_of("0.,") != std::string::npos) out.insert(0, "-");
    return out;
}

std::string Hex(uint64_t bits, int width, bool upper) {
    char buf[32];
    std::snprintf(buf, sizeof buf, upper ? "%llX" : "%llx", static_cast<unsigned long long>(bits));
    std::string out(buf);
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), '0');
    return out;
}

std::string IntegerText(bool negative, uint64_t magnitude, std::string_view spec, uint64_t rawBits) {
    // "G" alone is the general form, the value's plain text.
    if (spec.empty() || spec == "G" || spec == "g") return (negative ? "-" : "") + std::to_string(magnitude);
    char kind = spec[0];
    int precision = ParsePrecision(spec, 0);
    if (precision < 0 && !IsCustomPattern(spec)) return std::string(spec);
    switch (kind) {
        case 'x':
        case 'X': return Hex(rawBits, precision, kind == 'X');
        case 'd':
        case 'D': {
            std::string digits = std::to_string(magnitude);
            if (static_cast<int>(digits.size()) < precision) digits.insert(0, precision - digits.size(), '0');
            return (negative ? "-" : "") + digits;
        }
        default: break;
    }
    double value = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
    if (kind == 'f' || kind == 'F') return Fixed(value, precision);
    if (kind == 'n' || kind == 'N') return Grouped(Fixed(value, ParsePrecision(spec, 2)));
    if (IsCustomPattern(spec)) return Custom(value, spec);
    return std::string(spec);
}

std::string RealText(double value, bool isFloat, std::string_view spec) {
    if (spec.empty() || spec == "G" || spec == "g")
        return isFloat ? FloatToString(static_cast<float>(value)) : DoubleToString(value);
    if (std::isnan(value) || std::isinf(value)) return DoubleToString(value);
    char kind = spec[0];
    if (kind == 'f' || kind == 'F') {
        int precision = ParsePrecision(spec, 2);
        return precision < 0 ? std::string(spec) : Fixed(value, precision);
    }
    if (kind == 'n' || kind == 'N') {
        int precision = ParsePrecision(spec, 2);
        return precision < 0 ? std::string(spec) : Grouped(Fixed(value, precision));
    }
    if (IsCustomPattern(spec)) return Custom(value, spec);
    return std::string(spec);
}

// The width of an item's ",alignment" part: right-aligned when positive,
// left-aligned when negative; none when it is not an integer.
std::optional<int> ParseAlignment(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    int width = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || width > 1000000)
        return std::nullopt;
    return negative ? -width : width;
}

// `text` padded with spaces to `width` characters (UTF-16 units, as texts
// are counted).
std::string Aligned(std::string text, int width) {
    const size_t wanted = static_cast<size_t>(width < 0 ? -static_cast<int64_t>(width) : width);
    const size_t length = utf8::Utf16Length(text);
    if (length >= wanted) return text;
    if (width > 0) return std::string(wanted - length, ' ') + text;
    return text + std::string(wanted - length, ' ');
}

}  // namespace

std::string DoubleToString(double value) { return ShortestText(value); }
std::string FloatToString(float value) { return ShortestText(value); }

std::string FormatArg::ToString(std::string_view spec) const {
    switch (kind_) {
        case Kind::Signed: {
            uint64_t raw = static_cast<uint64_t>(i_);
            if (bits_ < 64) raw &= (uint64_t{1} << bits_) - 1;
            uint64_t magnitude = i_ < 0 ? uint64_t(0) - static_cast<uint64_t>(i_) : static_cast<uint64_t>(i_);
            return IntegerText(i_ < 0, magnitude, spec, raw);
        }
        case Kind::Unsigned: return IntegerText(false, u_, spec, u_);
        case Kind::Double: return RealText(d_, false, spec);
        case Kind::Float: return RealText(d_, true, spec);
        case Kind::Bool: return b_ ? "True" : "False";
        case Kind::Text: return std::string(s_);
    }
    return {};
}

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args) {
    return FormatList(format, std::span<const FormatArg>(args.begin(), args.size()));
}

std::string FormatList(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c == '}') {
            out += '}';
            i += (i + 1 < format.size() && format[i + 1] == '}') ? 2 : 1;
            continue;
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        size_t close = format.find('}', i);
        if (close == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        std::string_view item = format.substr(i + 1, close - i - 1);
        size_t colon = item.find(':');
        std::string_view head = item.substr(0, colon);
        std::string_view spec = colon == std::string_view::npos ? std::string_view{} : item.substr(colon + 1);
        size_t comma = head.find(',');
        std::string_view indexText = head.substr(0, comma);
        while (!indexText.empty() && indexText.back() == ' ') indexText.remove_suffix(1);
        size_t index = 0;
        auto [ptr, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
        std::optional<int> width =
            comma == std::string_view::npos ? std::optional<int>(0) : ParseAlignment(head.substr(comma + 1));
        bool valid = ec == std::errc{} && ptr == indexText.data() + indexText.size() && !indexText.empty() &&
                     index < args.size() && width;
        if (valid)
            out += Aligned((args.begin() + index)->ToString(spec), *width);
        else
            out.append(format.substr(i, close - i + 1));
        i = close + 1;
    }
    return out;
}

}  // namespace cove

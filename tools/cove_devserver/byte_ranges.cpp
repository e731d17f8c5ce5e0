#include "tools/cove_devserver/byte_ranges.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

namespace cove::devserver {
namespace {

constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Digits only, at least one; a number too large for int64 saturates (it is
// still a well-formed position, just past any file).
std::optional<int64_t> ParseDigits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        value = value > (kHuge - digit) / 10 ? kHuge : value * 10 + digit;
    }
    return value;
}

struct Spec {
    std::optional<int64_t> first, last;  // no first: a suffix of `last` bytes
};

std::optional<Spec> ParseSpec(std::string_view s) {
    const size_t dash = s.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    Spec spec;
    const std::string_view a = s.substr(0, dash), b = s.substr(dash + 1);
    if (a.empty()) {
        spec.last = ParseDigits(b);
        if (!spec.last) return std::nullopt;
        return spec;
    }
    spec.first = ParseDigits(a);
    if (!spec.first) return std::nullopt;
    if (!b.empty()) {
        spec.last = ParseDigits(b);
        if (!spec.last || *spec.last < *spec.first) return std::nullopt;
    }
    return spec;
}

std::optional<ByteRange> Satisfy(const Spec& spec, int64_t size) {
    if (!spec.first) {
        if (*spec.last == 0) return std::nullopt;
        return ByteRange{std::max<int64_t>(0, size - *spec.last), size - 1};
    }
    if (*spec.first >= size) return std::nullopt;
    return ByteRange{*spec.first, spec.last ? std::min(*spec.last, size - 1) : size - 1};
}

bool Overlap(std::vector<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first <= ranges[i - 1].last) return true;
    return false;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int MonthIndex(const char* name) {
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(name, kMonths[i], 3) == 0 && name[3] == '\0') return i;
    return -1;
}

// One entity tag of a list: its opaque part and whether it is weak.
struct Tag {
    bool weak = false;
    std::string_view opaque;  // with its quotes
};

std::optional<Tag> ParseTag(std::string_view s) {
    Tag t;
    if (s.starts_with("W/")) {
        t.weak = true;
        s.remove_prefix(2);
    }
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    t.opaque = s;
    return t;
}

}  // namespace

RangePlan PlanRanges(const std::vector<std::string>& values, int64_t size) {
    RangePlan whole;
    if (values.size() != 1 || size <= 0) return whole;
    std::string_view v = values[0];
    const size_t eq = v.find('=');
    if (eq == std::string_view::npos || !EqualsNoCase(Trim(v.substr(0, eq)), "bytes")) return whole;
    v.remove_prefix(eq + 1);
    std::vector<Spec> specs;
    while (true) {
        const size_t comma = v.find(',');
        const std::string_view item = Trim(v.substr(0, comma));
        if (!item.empty()) {
            auto spec = ParseSpec(item);
            if (!spec) return whole;
            specs.push_back(*spec);
        }
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
    }
    if (specs.empty()) return whole;
    RangePlan plan;
    for (const auto& spec : specs)
        if (auto r = Satisfy(spec, size)) plan.ranges.push_back(*r);
    if (plan.ranges.empty()) {
        plan.answer = RangeAnswer::Unsatisfiable;
        return plan;
    }
    // Overlapping or very many ranges would let a short request ask for the
    // file many times over.
    if (plan.ranges.size() > kMaxRanges || Overlap(plan.ranges)) return whole;
    plan.answer = RangeAnswer::Partial;
    return plan;
}

std::string EntityTag(int64_t size, const timespec& modified) {
    char text[64];
    std::snprintf(text, sizeof text, "\"%llx-%llx-%lx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modified.tv_sec), static_cast<long>(modified.tv_nsec));
    return text;
}

std::string HttpDate(std::time_t when) {
    std::tm t{};
    gmtime_r(&when, &t);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
    const std::string s(Trim(text));
    std::tm t{};
    char day[16] = {}, month[4] = {}, zone[4] = {};
    int consumed = 0;
    bool ok = false;
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (std::sscanf(s.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d %3[A-Z]%n", day, &t.tm_mday, month,
                    &t.tm_year, &t.tm_hour, &t.tm_min, &t.tm_sec, zone, &consumed) == 8 &&
        static_cast<size_t>(consumed) == s.size()) {
        ok = true;
    } else if (std::sscanf(s.c_str(), "%15[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d %3[A-Z]%n", day,
                           &t.tm_mday, month, &t.tm_year, &t.tm_hour, &t.tm_min, &t.tm_sec, zone,
                           &consumed) == 8 &&
               static_cast<size_t>(consumed) == s.size()) {
        // "Sunday, 06-Nov-94 08:49:37 GMT": two-digit years in this century or the last
        t.tm_year += t.tm_year < 70 ? 2000 : 1900;
        ok = true;
    } else if (std::sscanf(s.c_str(), "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", day, month, &t.tm_mday,
                           &t.tm_hour, &t.tm_min, &t.tm_sec, &t.tm_year, &consumed) == 7 &&
               static_cast<size_t>(consumed) == s.size()) {
        // "Sun Nov  6 08:49:37 1994"
        std::strcpy(zone, "GMT");
        ok = true;
    }
    if (!ok || std::strcmp(zone, "GMT") != 0) return std::nullopt;
    t.tm_mon = MonthIndex(month);
    if (t.tm_mon < 0 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60)
        return std::nullopt;
    t.tm_year -= 1900;
    return timegm(&t);
}

bool NoneMatchHits(std::string_view ifNoneMatch, std::string_view etag) {
    const auto ours = ParseTag(etag);
    std::string_view list = Trim(ifNoneMatch);
    if (list == "*") return true;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const auto theirs = ParseTag(Trim(list.substr(0, comma)));
        if (theirs && ours && theirs->opaque == ours->opaque) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

bool IfRangeHolds(std::string_view ifRange, std::string_view etag, std::time_t modified) {
    const std::string_view v = Trim(ifRange);
    if (v.starts_with("W/") || v.starts_with("\"")) return v == etag && !etag.starts_with("W/");
    const auto date = ParseHttpDate(v);
    return date && *date == modified;
}

}  // namespace cove::devserver

#pragma once
// How the content server answers "Range" and the conditional headers of a
// static file: ranges by the HTTP rules (a unit other than bytes, or a
// header that does not parse, is ignored and the whole file sent; ranges
// none of which the file can satisfy get 416; several get a multipart
// reply), and an entity tag and modification date that let a client ask
// "only if changed".
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cove::devserver {

struct ByteRange {
    int64_t first = 0;
    int64_t last = 0;  // inclusive
    int64_t Length() const { return last - first + 1; }
};

enum class RangeAnswer { Whole, Partial, Unsatisfiable };

struct RangePlan {
    RangeAnswer answer = RangeAnswer::Whole;
    std::vector<ByteRange> ranges;  // Partial: in the order asked, none overlapping
};

// More ranges than this in one request are answered with the whole file.
inline constexpr size_t kMaxRanges = 16;

// The answer to the "Range" header values of a request for `size` bytes
// (every value the request sent; more than one header is ignored).
RangePlan PlanRanges(const std::vector<std::string>& values, int64_t size);

// A strong entity tag from the file's size and modification time.
std::string EntityTag(int64_t size, const timespec& modified);
// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::time_t when);
// The three date forms a client may send; none for anything else.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

// Whether an "If-None-Match" value names `etag` (weak comparison; "*" names any).
bool NoneMatchHits(std::string_view ifNoneMatch, std::string_view etag);
// Whether an "If-Range" value still holds for the file: its strong entity
// tag, or exactly its modification date.
bool IfRangeHolds(std::string_view ifRange, std::string_view etag, std::time_t modified);

}  // namespace cove::devserver

#pragma once
// The row range of a table view: rows from, from + 1, ..., from + count - 1.
#include <optional>

namespace cove {

struct RowRange {
    int from = 0;
    int count = 0;
    friend bool operator==(RowRange a, RowRange b) = default;
};

class RangeExtensions {
public:
    // The last row, from + count - 1; none for an empty range (scripts get
    // the error "Empty range has no to()").
    static std::optional<int> Last(RowRange range);
    static bool Contains(RowRange range, int num) {
        return range.from <= num && num < range.from + range.count;
    }

    static constexpr const char* DEF_EMPTY_RANGE = "Empty range has no to()";
};

}  // namespace cove

#include "widgets/range_extensions.h"

namespace cove {

std::optional<int> RangeExtensions::Last(RowRange range) {
    if (range.count == 0) return std::nullopt;
    return range.from + range.count - 1;
}

}  // namespace cove

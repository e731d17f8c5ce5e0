#include "widgets/game_utility.h"

#include "base/time_stamp.h"

namespace cove {

int64_t GameUtility::GetTimeStamp() { return UnixTimeSeconds(); }

}  // namespace cove

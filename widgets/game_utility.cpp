#include "widgets/game_utility.h"

#include <chrono>

namespace cove {

int64_t GameUtility::GetTimeStamp() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace cove

#include "base/time_stamp.h"

#include <chrono>

namespace cove {

int64_t UnixTimeSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace cove

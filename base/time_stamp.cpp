#include "base/time_stamp.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace cove {

namespace {

// The fixed time in microseconds; kUnset: the system clock.
constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
std::atomic<int64_t> g_fixedMicros{kUnset};

}  // namespace

int64_t UnixTimeMicros() {
    const int64_t fixed = g_fixedMicros.load(std::memory_order_relaxed);
    if (fixed != kUnset) return fixed;
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t UnixTimeSeconds() {
    const int64_t micros = UnixTimeMicros();
    // Whole seconds, rounded down also before 1970.
    return micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
}

void SetFixedUnixTime(std::optional<int64_t> unixSeconds) {
    g_fixedMicros.store(unixSeconds ? *unixSeconds * 1000000 : kUnset, std::memory_order_relaxed);
}

}  // namespace cove

#pragma once
// The wall-clock time as request and save time stamps carry it, and the
// one place that reads it: tests and tools may fix it (SetFixedUnixTime),
// so that time stamps are known in advance.
#include <cstdint>
#include <optional>

namespace cove {

// Whole seconds since the Unix epoch (1970-01-01 00:00 UTC).
int64_t UnixTimeSeconds();
// Microseconds since the Unix epoch.
int64_t UnixTimeMicros();

// Fixes the clock at `unixSeconds` (nullopt: the system clock again). Any thread.
void SetFixedUnixTime(std::optional<int64_t> unixSeconds);

}  // namespace cove

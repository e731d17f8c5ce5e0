#pragma once
// The wall-clock time as request and save time stamps carry it.
#include <cstdint>

namespace cove {

// Whole seconds since the Unix epoch.
int64_t UnixTimeSeconds();

}  // namespace cove

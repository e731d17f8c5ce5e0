#pragma once
// Utilities for scripts and the runtime: time stamps, ray casts, colours,
// listener wiring and small UI helpers.
#include <cstdint>

namespace cove {

class GameUtility {
public:
    // Whole seconds since 1970-01-01 00:00 UTC: the time stamp sent to servers.
    static int64_t GetTimeStamp();
    // Makes sure the scene node "Managers" exists (kept across scenes).
    static void Init();
};

}  // namespace cove

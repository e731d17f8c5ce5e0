/*
 * A function-local static holds the count, so concurrent first calls still query just once.
 */
#include "base/usable_cores.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace cove {

size_t UsableCores() {
    static const size_t cores = [] {
#if defined(__linux__)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return static_cast<size_t>(CPU_COUNT(&set));
#endif
        // hardware_concurrency may return 0 when the count is unknown, hence the floor.
        return static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return cores;
}

}  // namespace cove

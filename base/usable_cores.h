#pragma once
// How many cores this process may run on: its affinity set when the system
// tells it (a process pinned to two cores gets 2, whatever the machine has),
// else the machine's count; at least 1. Read once.
#include <cstddef>

namespace cove {

size_t UsableCores();

}  // namespace cove

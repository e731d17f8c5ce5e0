// Linked into test programs that load scenes naming the engine's own
// component types (the UI kit, the 2D types): before main, the engine's
// registration function runs, as the runtime's assembly does.
#include "engine/engine_components.h"

namespace {

[[maybe_unused]] const bool registered = (cove::RegisterEngineComponents(), true);

}  // namespace

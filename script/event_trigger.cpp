#include "script/event_trigger.h"

namespace cove {

COVE_REGISTER_COMPONENT(EventTrigger) {}

}  // namespace cove

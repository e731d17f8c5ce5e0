#include "widgets/game_utility.h"

#include "base/time_stamp.h"

#include "engine/engine.h"
#include "engine/mono_singleton.h"

namespace cove {

void GameUtility::Init() {
    if (Engine* engine = Engine::Current()) detail::ManagersNode(*engine);
}

int64_t GameUtility::GetTimeStamp() { return UnixTimeSeconds(); }

}  // namespace cove

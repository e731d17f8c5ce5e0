#include "widgets/game_utility.h"

#include <chrono>

#include "engine/engine.h"
#include "engine/mono_singleton.h"

namespace cove {

void GameUtility::Init() {
    if (Engine* engine = Engine::Current()) detail::ManagersNode(*engine);
}

int64_t GameUtility::GetTimeStamp() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace cove

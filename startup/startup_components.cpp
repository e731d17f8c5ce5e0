#include "startup/startup_components.h"

#include "engine/reflection.h"
#include "startup/ani_curves.h"
#include "startup/app.h"
#include "startup/in_game_console.h"
#include "startup/ui_login.h"

namespace cove {

void RegisterStartupComponents() {
    RegisterComponentTypes<AniCurves, App, InGameConsole, UILogin>();
}

}  // namespace cove

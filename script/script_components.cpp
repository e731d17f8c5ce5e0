#include "script/script_components.h"

#include "engine/reflection.h"
#include "script/anim_event.h"
#include "script/button_ex.h"
#include "script/button_pressed.h"
#include "script/control_expand.h"
#include "script/event_trigger.h"
#include "script/lua_manager.h"
#include "script/lua_script.h"
#include "script/user_data_component.h"

namespace cove {

void RegisterScriptComponents() {
    RegisterComponentTypes<AnimEvent, ButtonEx, ButtonPressed, ControlExpand, EventTrigger, LuaManager, LuaScript,
                           UserDataComponent>();
}

}  // namespace cove

#include "widgets/shell_widgets.h"

#include "startup/shell_hooks.h"
#include "widgets/ex_transform.h"
#include "widgets/game_utility.h"
#include "widgets/image_tookit.h"

namespace cove {

void InstallShellWidgetHooks() {
    ShellHooks& hooks = GetShellHooks();
    hooks.createImages = [] { return std::make_shared<ImageTookit>(); };
    hooks.setRTScaleSuit = [](RectTransform* rt, int x, int y) { Ex_Transform::SetRTScaleSuit(rt, x, y); };
    hooks.initGameUtility = [] { GameUtility::Init(); };
}

}  // namespace cove

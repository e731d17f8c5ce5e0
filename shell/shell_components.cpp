#include "shell/shell_components.h"

#include "engine/reflection.h"
#include "shell/login_screen.h"

namespace cove {

void RegisterShellComponents() {
    RegisterComponentTypes<LoginScreen>();
}

}  // namespace cove

#include "shell/login_screen.h"

namespace cove {

COVE_REGISTER_COMPONENT(LoginScreen) {}

}  // namespace cove

#include "low/l.h"

COVE_REGISTER_COMPONENT(Listed) {}
COVE_REGISTER_COMPONENT(Forgotten) {}
// COVE_REGISTER_COMPONENT(InAComment) is no declaration

void RegisterLowComponents() {
    RegisterComponentTypes<Listed>();
}

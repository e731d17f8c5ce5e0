#include "low/l.h"

COVE_REGISTER_COMPONENT(Listed) {}
COVE_REGISTER_COMPONENT(AlsoListed) {}

void RegisterLowComponents() {
    RegisterComponentTypes<Listed,
                           ns::AlsoListed>();
}

#include "startup/game.h"

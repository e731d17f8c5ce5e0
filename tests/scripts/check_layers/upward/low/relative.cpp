#include "l.h"
#include "../high/h.h"

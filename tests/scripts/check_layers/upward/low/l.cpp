#include "low/l.h"
#include "high/h.h"

#pragma once
#include "low/l.h"
#include <low/bridge/b.h>
#include "../low/l.h"
#include "other/x.h"

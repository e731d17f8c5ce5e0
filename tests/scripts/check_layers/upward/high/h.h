#pragma once
#include "low/bridge/b.h"

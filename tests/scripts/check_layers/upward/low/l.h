#pragma once
#include <vector>
#include "low/l.h"

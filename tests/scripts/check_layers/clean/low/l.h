#pragma once
#include <string>
#include <net/if.h>
#include "detail/d.h"

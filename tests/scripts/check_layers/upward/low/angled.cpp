#include <high/h.h>
#include <vector>

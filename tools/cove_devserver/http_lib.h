#pragma once
// cpp-httplib without the "roundup" macro that one of its system headers
// (<sys/param.h>) defines: it would break MessageStream::roundup wherever
// both are included.
#include <httplib.h>
#ifdef roundup
#undef roundup
#endif

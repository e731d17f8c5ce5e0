#pragma once
// The logger's levels. They are flags: `LogMan.CurrentLogLevels` is a mask of them.
#include <string>

namespace cove {

enum class LogLevel : int { NONE = 0, DEBUG = 1, INFO = 2, WARNING = 4, ERROR = 8, EXCEPT = 16, CRITICAL = 32 };

// Every level bit set: the logger's initial mask.
inline constexpr int kAllLogLevels = 63;

inline constexpr int LogLevelBits(LogLevel level) { return static_cast<int>(level); }

// The name a log line shows: the enumerator's name, a combination of known
// flags as "DEBUG, INFO" (the order of their values), anything else as its
// decimal value.
std::string LogLevelName(LogLevel level);

}  // namespace cove

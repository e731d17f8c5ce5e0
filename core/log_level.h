#pragma once
// The logger's levels. They are flags: `LogMan.CurrentLogLevels` is a mask of them.
#include <string>
#include <utility>

namespace cove {

enum class LogLevel : int { NONE = 0, DEBUG = 1, INFO = 2, WARNING = 4, ERROR = 8, EXCEPT = 16, CRITICAL = 32 };

// Every level bit set: the logger's initial mask.
inline constexpr int kAllLogLevels = 63;

inline constexpr int LogLevelBits(LogLevel level) { return static_cast<int>(level); }

// Every level by the name scripts and log lines know it by, in value order.
inline constexpr std::pair<const char*, LogLevel> kLogLevelNames[] = {
    {"NONE", LogLevel::NONE},       {"DEBUG", LogLevel::DEBUG},   {"INFO", LogLevel::INFO},
    {"WARNING", LogLevel::WARNING}, {"ERROR", LogLevel::ERROR},   {"EXCEPT", LogLevel::EXCEPT},
    {"CRITICAL", LogLevel::CRITICAL}};

// The name a log line shows: the enumerator's name, a combination of known
// flags as "DEBUG, INFO" (the order of their values), anything else as its
// decimal value.
std::string LogLevelName(LogLevel level);

}  // namespace cove

#pragma once
// The platform console: the lowest log line of the runtime. Low-level parts
// (file operations, the key-value parser, downloaders) print here directly;
// LogMan and the script host subscribe to its message feed.
//
// Any thread may print. Subscribers run on the printing thread, outside the
// console's lock, and a subscriber that prints again does not re-enter itself.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cove {

// The console message types, numbered as the feed reports them.
enum class ConsoleMessageType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* ConsoleMessageTypeName(ConsoleMessageType type);

// How important a line is for the echo: a log entry's level, otherwise its
// message type (an error, assertion or exception is an error, a plain log
// is info).
enum class ConsoleLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// How the echo on stderr looks. Full: each message as it is, its stack
// below (log entries carry their caller and time on lines of their own).
// Brief, for terminals: one line per message, "HH:MM:SS.mmm level text";
// an error keeps its stack below.
enum class EchoStyle { Full, Brief };

namespace Console {

// (message, stack trace, type)
using Subscriber = std::function<void(const std::string&, const std::string&, ConsoleMessageType)>;

void Log(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
// Any type, with an optional stack trace text (exceptions, script errors).
void Print(ConsoleMessageType type, std::string_view message, std::string_view stackTrace = {});

// Returns a token for Unsubscribe.
int Subscribe(Subscriber subscriber);
void Unsubscribe(int token);

// A log entry: subscribers get `entry` (the whole record) as a message of
// `type`; the brief echo shows `text` alone.
void PrintEntry(ConsoleMessageType type, ConsoleLevel level, std::string_view entry, std::string_view text);

// Whether messages are echoed to stderr (on by default). Tests that capture
// expected lines turn it off for their duration.
void SetEchoToStderr(bool echo);
bool EchoToStderr();
// The echo's style (Full by default) and the least level it shows (Debug
// by default: every line). Subscribers get every message either way.
void SetEchoStyle(EchoStyle style);
void SetEchoLevel(ConsoleLevel least);
// "error", "warning", "info", "debug"; none for another text.
std::optional<ConsoleLevel> ParseConsoleLevel(std::string_view name);

}  // namespace Console
}  // namespace cove

#pragma once
// The platform console: the lowest log line of the runtime. Low-level parts
// (file operations, the key-value parser, downloaders) print here directly;
// LogMan and the script host subscribe to its message feed.
//
// Any thread may print. Subscribers run on the printing thread, outside the
// console's lock, and a subscriber that prints again does not re-enter itself.
#include <functional>
#include <string>
#include <string_view>

namespace cove {

// The console message types, numbered as the feed reports them.
enum class ConsoleMessageType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* ConsoleMessageTypeName(ConsoleMessageType type);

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

// Whether messages are echoed to stderr (on by default). Tests that capture
// expected lines turn it off for their duration.
void SetEchoToStderr(bool echo);
bool EchoToStderr();

}  // namespace Console
}  // namespace cove

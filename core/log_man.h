#pragma once
// The process-wide leveled logger. Every component and the scripts write to
// it; each entry is echoed to the platform console at a matching severity
// and, with `LogWrite` on, collected by the LogWriter for saving on request.
// It also turns a filtered subset of the platform console's own messages
// into entries.
//
// Any thread may log. The switches are atomics; the writer's buffer has one
// class-wide lock. The text fields and Init/Release belong to the main thread.
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/format.h"
#include "core/log_level.h"

namespace cove {

class LogWriter;

// An error that carries the stack text of the place that raised it (frames
// as GetStacksInfo gives them, or a script traceback). `LogMan::Except`
// reports the innermost one of a nested chain.
class TracedError : public std::runtime_error {
public:
    // Takes the stack of the caller.
    explicit TracedError(const std::string& message);
    TracedError(const std::string& message, std::string stackTrace);
    const std::string& StackTrace() const { return stackTrace_; }

private:
    std::string stackTrace_;
};

class LogMan {
public:
    static constexpr std::string_view DEF_NEW_RUN = "---------------------- Program Line ---------------------------";
    static constexpr std::string_view DEF_END_RUN = "---------------------- End ---------------------------";
    // The default of every isShowStack argument.
    static constexpr bool ShowStack = true;

    // False turns the logger off entirely: no console, no file.
    static inline std::atomic<bool> LogReport{true};
    // True also passes every entry to the writer.
    static inline std::atomic<bool> LogWrite{false};
    // Mask of LogLevel bits that gates the level operations (and, inverted,
    // the platform messages).
    static inline std::atomic<int> CurrentLogLevels{kAllLogLevels};
    // Prefixes offered to the scripts for their own lines and error reports.
    static inline std::string DEF_STR_LUA_LOG = "[ LUA ] ";
    static inline std::string DEF_STR_LUA_EX_ERR = "LUA_Exception : ";

    // Creates the writer over `persistentDataPath` + "/log/", subscribes to
    // the platform console's feed and logs DEF_NEW_RUN. Called once, first
    // of all, by the boot component; a second call replaces the writer.
    static void Init(std::string_view persistentDataPath);
    // Logs DEF_END_RUN and releases the writer; the buffer is kept.
    static void Release();

    // Level operations: when the level's bit is set in CurrentLogLevels, log
    // the message's text, with the caller's "Type.Method(): " on a line of
    // its own when isShowStack.
    static void Debug(const FormatArg& message, bool isShowStack = ShowStack,
                      std::source_location caller = std::source_location::current());
    static void Info(const FormatArg& message, bool isShowStack = ShowStack,
                     std::source_location caller = std::source_location::current());
    static void Warning(const FormatArg& message, bool isShowStack = ShowStack,
                        std::source_location caller = std::source_location::current());
    static void Error(const FormatArg& message, bool isShowStack = ShowStack,
                      std::source_location caller = std::source_location::current());
    static void Critical(const FormatArg& message, bool isShowStack = ShowStack,
                         std::source_location caller = std::source_location::current());

    // When the EXCEPT bit is set, logs at CRITICAL the message (if any) and
    // ex's text, followed by the stack text of the innermost exception of
    // ex's nested chain when that one is a TracedError.
    static void Except(const std::exception& ex);
    static void Except(const std::exception& ex, const FormatArg& message);

    // Error(DEF_STR_LUA_EX_ERR + strErr).
    static void LuaError(std::string_view strErr, std::source_location caller = std::source_location::current());

    // Formats and dispatches one entry; does not consult CurrentLogLevels.
    // Levels outside DEBUG..CRITICAL (NONE, combinations) are buffered but
    // not echoed.
    static void Log(std::string_view message, LogLevel level);

    // "\n" + GetStackInfo(caller) when isShowStack, else "".
    static std::string getStackInfo(bool isShowStack, std::source_location caller = std::source_location::current());
    // "Type.Method(): " of the caller.
    static std::string GetStackInfo(std::source_location caller = std::source_location::current());
    // The frames of the current stack from the caller outwards, one per line.
    static std::string GetStacksInfo();

    // The platform console's feed: a message is logged (prefixed
    // " [SYS_" + level + "]: \n") only when its level is masked off.
    static void ProcessExceptionReport(const std::string& message, const std::string& stackTrace,
                                       ConsoleMessageType type);

    // No timeSt: every saved log. Otherwise the search by time of LogWriter.
    static std::optional<std::vector<std::string>> GetLogs(std::optional<std::string_view> timeSt = std::nullopt,
                                                           std::optional<std::string_view> timeEd = std::nullopt);
    static void ReNameLogFile(std::string_view logTitle, std::string_view time);
    // Kept for the scripts; the buffer is never cleared.
    static void ClearLog() {}

    // The entry text for a message logged at `when` (local time).
    static std::string FormatEntry(std::string_view message, LogLevel level,
                                   std::chrono::system_clock::time_point when);
    // The type and method names in a compiler's function signature
    // ("void cove::StorageManager::Init()" gives StorageManager, Init); the
    // type is empty for a function outside any class or namespace.
    struct CallerNames {
        std::string type;
        std::string method;
    };
    static CallerNames ParseCaller(std::string_view functionSignature);
    // A copy of the writer's buffer ("" before Init).
    static std::string LogRecord();

private:
    static void LevelLog(LogLevel level, const FormatArg& message, bool isShowStack, std::source_location caller);
    // Log, with `text` (the message without its caller lines) for the brief echo.
    static void LogEntry(std::string_view message, std::string_view text, LogLevel level);
};

}  // namespace cove

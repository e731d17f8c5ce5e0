#include "core/log_man.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/log_writer.h"

namespace cove {

std::string LogLevelName(LogLevel level) {
    const int bits = LogLevelBits(level);
    if (bits == 0) return "NONE";
    if (bits < 0 || (bits & ~kAllLogLevels) != 0) return std::to_string(bits);
    std::string names;
    for (auto [name, flag] : kLogLevelNames) {
        if ((bits & LogLevelBits(flag)) == 0) continue;
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

namespace {

struct WriterSlot {
    std::mutex mutex;
    std::shared_ptr<LogWriter> writer;
    int consoleToken = 0;
};

// Never destroyed: any thread may still log while the process exits.
WriterSlot& Slot() {
    static WriterSlot* slot = new WriterSlot();
    return *slot;
}

std::shared_ptr<LogWriter> CurrentWriter() {
    std::lock_guard lock(Slot().mutex);
    return Slot().writer;
}

bool LevelEnabled(LogLevel level) { return (LogMan::CurrentLogLevels.load() & LogLevelBits(level)) != 0; }

// `text`: the message alone, for the brief echo of terminals.
void EchoToConsole(std::string_view entry, std::string_view text, LogLevel level) {
    using T = ConsoleMessageType;
    switch (level) {
        case LogLevel::DEBUG: Console::PrintEntry(T::Log, ConsoleLevel::Debug, entry, text); break;
        case LogLevel::INFO: Console::PrintEntry(T::Log, ConsoleLevel::Info, entry, text); break;
        case LogLevel::WARNING: Console::PrintEntry(T::Warning, ConsoleLevel::Warning, entry, text); break;
        case LogLevel::ERROR:
        case LogLevel::EXCEPT:
        case LogLevel::CRITICAL: Console::PrintEntry(T::Error, ConsoleLevel::Error, entry, text); break;
        default: break;  // NONE and combinations are not echoed
    }
}

LogLevel LevelOfConsoleType(ConsoleMessageType type) {
    switch (type) {
        case ConsoleMessageType::Error: return LogLevel::ERROR;
        case ConsoleMessageType::Warning: return LogLevel::WARNING;
        case ConsoleMessageType::Exception: return LogLevel::EXCEPT;
        default: return LogLevel::DEBUG;  // assertion, plain log, anything else
    }
}

std::string Demangle(const std::string& mangled) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? std::string(name.get()) : mangled;
}

// backtrace_symbols gives "binary(mangled+0x12) [0xaddr]"; the mangled part
// is shown demangled when the binary exports it.
std::string FrameText(const char* symbol) {
    std::string text(symbol);
    size_t open = text.find('(');
    size_t plus = text.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    std::string mangled = text.substr(open + 1, plus - open - 1);
    return text.substr(0, open + 1) + Demangle(mangled) + text.substr(plus);
}

// The frames above the `skip` innermost ones, one per line.
[[gnu::noinline]] std::string CaptureStack(int skip) {
    void* frames[64];
    int count = backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    if (!symbols) return {};
    std::string out;
    for (int i = skip; i < count; ++i) {
        if (!out.empty()) out += '\n';
        out += FrameText(symbols.get()[i]);
    }
    return out;
}

// The position of the '(' that opens the outermost function's parameters.
size_t ParameterListStart(std::string_view sig) {
    int angle = 0;
    for (size_t i = 0; i < sig.size(); ++i) {
        char c = sig[i];
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        else if (c == '(' && angle == 0) {
            if (sig.substr(0, i).ends_with("operator") && sig.substr(i).starts_with("()")) {
                ++i;
                continue;
            }
            return i;
        }
    }
    return sig.size();
}

// The qualified name before `end`: after the return type and specifiers.
std::string_view QualifiedName(std::string_view sig, size_t end) {
    int angle = 0;
    for (size_t i = end; i-- > 0;) {
        char c = sig[i];
        if (c == '>') ++angle;
        else if (c == '<' && angle > 0) --angle;
        else if (c == ' ' && angle == 0) return sig.substr(i + 1, end - i - 1);
    }
    return sig.substr(0, end);
}

std::vector<std::string> SplitScopes(std::string_view name) {
    std::vector<std::string> parts(1);
    int angle = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        else if (angle > 0) continue;
        else if (c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            parts.emplace_back();
            ++i;
        } else parts.back() += c;
    }
    return parts;
}

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(when);
    auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    if (millis < 0) millis += 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return Format("{0},{1:D3}", text, millis);
}

}  // namespace

TracedError::TracedError(const std::string& message) : std::runtime_error(message), stackTrace_(CaptureStack(2)) {}

TracedError::TracedError(const std::string& message, std::string stackTrace)
    : std::runtime_error(message), stackTrace_(std::move(stackTrace)) {}

void LogMan::Init(std::string_view persistentDataPath) {
    auto writer = std::make_shared<LogWriter>(persistentDataPath);
    WriterSlot& slot = Slot();
    {
        std::lock_guard lock(slot.mutex);
        slot.writer = std::move(writer);
    }
    if (slot.consoleToken != 0) Console::Unsubscribe(slot.consoleToken);
    slot.consoleToken = Console::Subscribe(&LogMan::ProcessExceptionReport);
    Log(DEF_NEW_RUN, LogLevel::INFO);
}

void LogMan::Release() {
    Log(DEF_END_RUN, LogLevel::INFO);
    if (auto writer = CurrentWriter()) writer->Release();
}

void LogMan::LevelLog(LogLevel level, const FormatArg& message, bool isShowStack, std::source_location caller) {
    if (!LevelEnabled(level)) return;
    const std::string text = message.ToString();
    LogEntry(text + getStackInfo(isShowStack, caller), text, level);
}

void LogMan::Debug(const FormatArg& message, bool isShowStack, std::source_location caller) {
    LevelLog(LogLevel::DEBUG, message, isShowStack, caller);
}
void LogMan::Info(const FormatArg& message, bool isShowStack, std::source_location caller) {
    LevelLog(LogLevel::INFO, message, isShowStack, caller);
}
void LogMan::Warning(const FormatArg& message, bool isShowStack, std::source_location caller) {
    LevelLog(LogLevel::WARNING, message, isShowStack, caller);
}
void LogMan::Error(const FormatArg& message, bool isShowStack, std::source_location caller) {
    LevelLog(LogLevel::ERROR, message, isShowStack, caller);
}
void LogMan::Critical(const FormatArg& message, bool isShowStack, std::source_location caller) {
    LevelLog(LogLevel::CRITICAL, message, isShowStack, caller);
}

void LogMan::LuaError(std::string_view strErr, std::source_location caller) {
    Error(DEF_STR_LUA_EX_ERR + std::string(strErr), true, caller);
}

namespace {

// The stack text of the innermost exception of a std::throw_with_nested chain.
std::string InnermostStackTrace(const std::exception& ex) {
    const std::exception* current = &ex;
    std::vector<std::exception_ptr> keepAlive;
    for (;;) {
        auto* nested = dynamic_cast<const std::nested_exception*>(current);
        if (!nested || !nested->nested_ptr()) break;
        keepAlive.push_back(nested->nested_ptr());
        const std::exception* inner = nullptr;
        try {
            std::rethrow_exception(keepAlive.back());
        } catch (const std::exception& e) {
            inner = &e;
        } catch (...) {
        }
        if (!inner) break;
        current = inner;
    }
    auto* traced = dynamic_cast<const TracedError*>(current);
    return traced ? traced->StackTrace() : std::string();
}

std::string ExceptText(const std::exception& ex, const FormatArg* message) {
    std::string text = message ? message->ToString() + "\n" : std::string();
    text += ex.what();
    std::string stack = InnermostStackTrace(ex);
    if (!stack.empty()) text += "\n" + stack;
    return text;
}

}  // namespace

void LogMan::Except(const std::exception& ex) {
    if (!LevelEnabled(LogLevel::EXCEPT)) return;
    Log(ExceptText(ex, nullptr), LogLevel::CRITICAL);
}

void LogMan::Except(const std::exception& ex, const FormatArg& message) {
    if (!LevelEnabled(LogLevel::EXCEPT)) return;
    Log(ExceptText(ex, &message), LogLevel::CRITICAL);
}

std::string LogMan::FormatEntry(std::string_view message, LogLevel level, std::chrono::system_clock::time_point when) {
    return Format("{0}\n{1} {2}", message, LogLevelName(level), LocalTimeText(when));
}

void LogMan::Log(std::string_view message, LogLevel level) {
    LogEntry(message, message, level);
}

void LogMan::LogEntry(std::string_view message, std::string_view text, LogLevel level) {
    if (!LogReport.load()) return;
    const std::string entry = FormatEntry(message, level, std::chrono::system_clock::now());
    EchoToConsole(entry, text, level);
    if (!LogWrite.load()) return;
    if (auto writer = CurrentWriter()) writer->WriteLog(entry, level);
}

std::string LogMan::getStackInfo(bool isShowStack, std::source_location caller) {
    return isShowStack ? "\n" + GetStackInfo(caller) : std::string();
}

LogMan::CallerNames LogMan::ParseCaller(std::string_view functionSignature) {
    std::string sig(functionSignature);
    for (size_t at; (at = sig.find("(anonymous namespace)")) != std::string::npos;)
        sig.replace(at, 21, "{anonymous}");
    std::vector<std::string> scopes = SplitScopes(QualifiedName(sig, ParameterListStart(sig)));
    CallerNames names;
    names.method = scopes.back();
    if (scopes.size() > 1) names.type = scopes[scopes.size() - 2];
    return names;
}

std::string LogMan::GetStackInfo(std::source_location caller) {
    CallerNames names = ParseCaller(caller.function_name());
    if (names.type.empty()) names.type = std::filesystem::path(caller.file_name()).stem().string();
    return Format("{0}.{1}(): ", names.type, names.method);
}

std::string LogMan::GetStacksInfo() { return CaptureStack(2); }

void LogMan::ProcessExceptionReport(const std::string& message, const std::string& stackTrace,
                                    ConsoleMessageType type) {
    const LogLevel level = LevelOfConsoleType(type);
    if (LevelEnabled(level)) return;
    Log(" [SYS_" + LogLevelName(level) + "]: \n" + message + "\n" + stackTrace, level);
}

std::optional<std::vector<std::string>> LogMan::GetLogs(std::optional<std::string_view> timeSt,
                                                        std::optional<std::string_view> timeEd) {
    auto writer = CurrentWriter();
    if (!writer) return std::nullopt;
    if (!timeSt) return writer->GetLogs();
    return writer->GetLogs(*timeSt, timeEd.value_or(std::string_view()));
}

void LogMan::ReNameLogFile(std::string_view logTitle, std::string_view time) {
    if (auto writer = CurrentWriter()) writer->ReName(logTitle, time);
}

std::string LogMan::LogRecord() {
    auto writer = CurrentWriter();
    return writer ? writer->Record() : std::string();
}

}  // namespace cove

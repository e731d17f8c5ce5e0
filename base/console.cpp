#include "base/console.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace cove {

const char* ConsoleMessageTypeName(ConsoleMessageType type) {
    switch (type) {
        case ConsoleMessageType::Error: return "Error";
        case ConsoleMessageType::Assert: return "Assert";
        case ConsoleMessageType::Warning: return "Warning";
        case ConsoleMessageType::Log: return "Log";
        case ConsoleMessageType::Exception: return "Exception";
    }
    return "Log";
}

namespace {

struct Entry {
    int token;
    std::shared_ptr<Console::Subscriber> fn;
};

struct ConsoleState {
    std::mutex mutex;
    std::vector<Entry> subscribers;
    int nextToken = 1;
    std::atomic<bool> echo{true};
    std::atomic<EchoStyle> style{EchoStyle::Full};
    std::atomic<int> least{static_cast<int>(ConsoleLevel::Debug)};
};

ConsoleState& State() {
    static ConsoleState* state = new ConsoleState();  // never destroyed: threads may print at exit
    return *state;
}

thread_local bool t_inFeed = false;

std::mutex& EchoMutex() {
    static std::mutex* mutex = new std::mutex();  // never destroyed, as the state
    return *mutex;
}

ConsoleLevel LevelOf(ConsoleMessageType type) {
    switch (type) {
        case ConsoleMessageType::Log: return ConsoleLevel::Info;
        case ConsoleMessageType::Warning: return ConsoleLevel::Warning;
        default: return ConsoleLevel::Error;
    }
}

const char* LevelName(ConsoleLevel level) {
    switch (level) {
        case ConsoleLevel::Debug: return "debug";
        case ConsoleLevel::Info: return "info ";
        case ConsoleLevel::Warning: return "warn ";
        default: return "error";
    }
}

void EchoFull(ConsoleMessageType type, std::string_view message, std::string_view stack) {
    std::lock_guard lock(EchoMutex());
    const char* tag = type == ConsoleMessageType::Log ? "" : type == ConsoleMessageType::Warning ? "[warning] " : "[error] ";
    std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(message.size()), message.data());
    if (!stack.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(stack.size()), stack.data());
}

// "HH:MM:SS.mmm level text", the text's line breaks turned into spaces.
void EchoBrief(ConsoleLevel level, std::string_view text, std::string_view stack) {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::lock_guard lock(EchoMutex());
    std::fprintf(stderr, "%02d:%02d:%02d.%03d %s %s\n", local.tm_hour, local.tm_min, local.tm_sec, millis,
                 LevelName(level), line.c_str());
    if (level == ConsoleLevel::Error && !stack.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(stack.size()), stack.data());
}

void Echo(ConsoleMessageType type, ConsoleLevel level, std::string_view full, std::string_view brief,
          std::string_view stack) {
    ConsoleState& state = State();
    if (!state.echo.load(std::memory_order_relaxed)) return;
    if (static_cast<int>(level) < state.least.load(std::memory_order_relaxed)) return;
    if (state.style.load(std::memory_order_relaxed) == EchoStyle::Brief) EchoBrief(level, brief, stack);
    else EchoFull(type, full, stack);
}

void Feed(ConsoleMessageType type, std::string_view message, std::string_view stackTrace);

}  // namespace

namespace Console {

void Print(ConsoleMessageType type, std::string_view message, std::string_view stackTrace) {
    Echo(type, LevelOf(type), message, message, stackTrace);
    Feed(type, message, stackTrace);
}

void PrintEntry(ConsoleMessageType type, ConsoleLevel level, std::string_view entry, std::string_view text) {
    Echo(type, level, entry, text, {});
    Feed(type, entry, {});
}

}  // namespace Console

namespace {

void Feed(ConsoleMessageType type, std::string_view message, std::string_view stackTrace) {
    ConsoleState& state = State();
    if (t_inFeed) return;  // a subscriber printing again must not loop

    std::vector<std::shared_ptr<Console::Subscriber>> targets;
    {
        std::lock_guard lock(state.mutex);
        targets.reserve(state.subscribers.size());
        for (auto& e : state.subscribers) targets.push_back(e.fn);
    }
    if (targets.empty()) return;
    const std::string msg(message), stack(stackTrace);
    t_inFeed = true;
    for (auto& fn : targets) (*fn)(msg, stack, type);
    t_inFeed = false;
}

}  // namespace

namespace Console {

void Log(std::string_view message) { Print(ConsoleMessageType::Log, message); }
void Warning(std::string_view message) { Print(ConsoleMessageType::Warning, message); }
void Error(std::string_view message) { Print(ConsoleMessageType::Error, message); }

int Subscribe(Subscriber subscriber) {
    ConsoleState& state = State();
    std::lock_guard lock(state.mutex);
    int token = state.nextToken++;
    state.subscribers.push_back({token, std::make_shared<Subscriber>(std::move(subscriber))});
    return token;
}

void Unsubscribe(int token) {
    ConsoleState& state = State();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.subscribers, [token](const Entry& e) { return e.token == token; });
}

void SetEchoToStderr(bool echo) { State().echo.store(echo); }
bool EchoToStderr() { return State().echo.load(); }
void SetEchoStyle(EchoStyle style) { State().style.store(style); }
void SetEchoLevel(ConsoleLevel least) { State().least.store(static_cast<int>(least)); }

std::optional<ConsoleLevel> ParseConsoleLevel(std::string_view name) {
    if (name == "error") return ConsoleLevel::Error;
    if (name == "warning") return ConsoleLevel::Warning;
    if (name == "info") return ConsoleLevel::Info;
    if (name == "debug") return ConsoleLevel::Debug;
    return std::nullopt;
}

}  // namespace Console
}  // namespace cove

#include "base/console.h"

#include <atomic>
#include <cstdio>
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
};

ConsoleState& State() {
    static ConsoleState* state = new ConsoleState();  // never destroyed: threads may print at exit
    return *state;
}

thread_local bool t_inFeed = false;

void Echo(ConsoleMessageType type, std::string_view message, std::string_view stack) {
    static std::mutex echoMutex;
    std::lock_guard lock(echoMutex);
    const char* tag = type == ConsoleMessageType::Log ? "" : type == ConsoleMessageType::Warning ? "[warning] " : "[error] ";
    std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(message.size()), message.data());
    if (!stack.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(stack.size()), stack.data());
}

}  // namespace

namespace Console {

void Print(ConsoleMessageType type, std::string_view message, std::string_view stackTrace) {
    ConsoleState& state = State();
    if (state.echo.load(std::memory_order_relaxed)) Echo(type, message, stackTrace);
    if (t_inFeed) return;  // a subscriber printing again must not loop

    std::vector<std::shared_ptr<Subscriber>> targets;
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

}  // namespace Console
}  // namespace cove

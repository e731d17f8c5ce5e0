#include "startup/in_game_console.h"

#include "base/console.h"

namespace cove {

COVE_REGISTER_COMPONENT(InGameConsole) {}

void InGameConsole::RegisterCommand(std::string name, std::string description, int paramCount,
                                    Handler handler) {
    Command command{std::move(name), std::move(description), paramCount, std::move(handler)};
    for (auto& existing : commands_)
        if (existing.name == command.name) {
            existing = std::move(command);
            return;
        }
    commands_.push_back(std::move(command));
}

const InGameConsole::Command* InGameConsole::FindCommand(std::string_view name) const {
    for (const auto& command : commands_)
        if (command.name == name) return &command;
    return nullptr;
}

std::vector<std::string> InGameConsole::SplitLine(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word += line[i];
            }
            ++i;  // the closing quote, when there is one
        } else {
            while (i < line.size() && !blank(line[i])) word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool InGameConsole::Execute(std::string_view line) {
    std::vector<std::string> words = SplitLine(line);
    if (words.empty()) return false;
    std::string name = std::move(words.front());
    words.erase(words.begin());
    return Execute(name, std::move(words));
}

bool InGameConsole::Execute(std::string_view name, std::vector<std::string> params) {
    const Command* command = FindCommand(name);
    if (!command) {
        Console::Warning("###### console: unknown command " + std::string(name));
        return false;
    }
    if (static_cast<int>(params.size()) > command->paramCount) {
        Console::Warning("###### console: " + command->name + " takes " +
                         std::to_string(command->paramCount) + " parameters");
        return false;
    }
    params.resize(static_cast<size_t>(command->paramCount));
    Console::Log("****** console: " + command->name);
    if (command->handler) command->handler(params);
    return true;
}

}  // namespace cove

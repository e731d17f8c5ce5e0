#pragma once
// The in-game debug console: a component on the scene node "InGameConsole"
// (which also carries the console's canvas) that keeps named commands with
// text parameters and runs typed lines against them.
//
// A line is the command name and its parameters separated by blanks; a
// parameter in double quotes may hold blanks, and inside quotes a backslash
// takes the next character as is. Missing parameters are empty texts.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class InGameConsole : public Component {
    COVE_COMPONENT(InGameConsole)

public:
    static constexpr const char* DEF_NODE_NAME = "InGameConsole";

    using Handler = std::function<void(const std::vector<std::string>& params)>;
    struct Command {
        std::string name;
        std::string description;
        int paramCount = 0;
        Handler handler;
    };

    // Adds the command, or replaces the one of the same name.
    void RegisterCommand(std::string name, std::string description, int paramCount, Handler handler);
    const Command* FindCommand(std::string_view name) const;
    const std::vector<Command>& Commands() const { return commands_; }

    // Runs a typed line; false (with a console line) for an unknown command
    // or more parameters than it takes.
    bool Execute(std::string_view line);
    // Runs a command with its parameters, padded with empty texts.
    bool Execute(std::string_view name, std::vector<std::string> params);

    // The words of a line, as Execute splits it.
    static std::vector<std::string> SplitLine(std::string_view line);

private:
    std::vector<Command> commands_;
};

}  // namespace cove

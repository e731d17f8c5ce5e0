#pragma once
// The script runner behind cove-lua.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cove::tools {

struct LuaRunOptions {
    std::string file;
    std::vector<std::string> args;
    bool fast = false;                     // frames back to back instead of paced
    std::optional<int64_t> frames;         // stop after this many frames
    std::optional<double> seconds;         // stop after this much game time
    std::string home;                      // app home; empty: a fresh temporary one
    // A package folder: installed as the app package, and its record loaded
    // (package_record.h) before the file runs. Empty: no package.
    std::string package;
    // A pointer replay file to play (engine/pointer_replay.h); empty: none.
    std::string replay;
};

// Runs the file, binds the forwarding component, drives the frame loop.
// Returns the code given to Application.Quit, 0 when a limit ends the run, 1
// (traceback on stderr) when the file raises at top level.
int RunLuaFile(const LuaRunOptions& options);

}  // namespace cove::tools

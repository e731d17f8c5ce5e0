#pragma once
// The command-line conventions every Cove program keeps:
//
//   --version       prints "<program> <version>" and exits 0;
//   --help          prints the options and the exit codes, exits 0;
//   a bad command line prints the reason and a usage line on stderr and
//                   exits kExitUsage (2).
//
// and where a program finds its siblings and the base package: beside the
// running program (installed: PREFIX/bin/ and PREFIX/share/cove/), or in
// the build tree (build/tools/<folder>/ and build/share/cove/).
#include <filesystem>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace cove::tools {

inline constexpr int kExitUsage = 2;

// The version of this build of Cove.
std::string VersionText();

// Adds --version and the exit-code table to the help footer.
// `exitCodes`: lines "  N  meaning", printed after "Exit codes:"; the
// table names kExitUsage (2) too.
void SetUpCommandLine(CLI::App& app, const std::string& program, const std::string& exitCodes);

// Parses; none when the program goes on, otherwise the exit code to end
// with (0 after --help and --version, kExitUsage after a bad command line,
// with the reason and the usage line on stderr).
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// The hosts' console options: --log-level error|warning|info|debug (the
// least level echoed; default debug, every line) and --log-format
// brief|full (default brief when stderr is a terminal: one line per entry,
// time, level, text; full otherwise: the log's own records).
struct LogOptions {
    std::string level = "debug";
    std::string format;  // empty: by the terminal
};
void AddLogOptions(CLI::App& app, LogOptions& options);
// Sets the console's echo from the options (already checked by the parser).
void ApplyLogOptions(const LogOptions& options);

// Range checks whose messages read as text ("--frames: 0 is not a whole
// number of at least 1").
CLI::Validator WholeNumberAtLeast(long long least);
CLI::Validator NumberAbove(double bound);

// Why the app home's secrets file ("secrets.json") may not be used: its
// group or others may read or write it, so its keys are no longer secret.
// Empty when it is private or absent. Both hosts refuse such a file.
std::string UnsafeSecretsFile(const std::string& appHome);

// The folder of the running program (from /proc/self/exe).
std::filesystem::path ProgramFolder();

// Another Cove program by its file name ("cove-host"): beside this one, or
// in its build-tree folder; none when neither exists.
std::optional<std::filesystem::path> FindSiblingProgram(const std::string& name);

// The base package every game package starts from: PREFIX/share/cove/
// base_package beside an installed program, build/share/cove/base_package in
// the build tree; none when neither exists (a moved build tree).
std::optional<std::filesystem::path> FindBasePackage();

// The template of `cove new`: share/cove/template, found the same way.
std::optional<std::filesystem::path> FindTemplate();

}  // namespace cove::tools

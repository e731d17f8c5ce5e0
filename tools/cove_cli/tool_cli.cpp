#include "tools/cove_cli/tool_cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "base/console.h"
#include <system_error>
#include <vector>

namespace cove::tools {

namespace fs = std::filesystem;

std::string VersionText() {
    return COVE_VERSION_TEXT;
}

void SetUpCommandLine(CLI::App& app, const std::string& program, const std::string& exitCodes) {
    app.name(program);
    app.set_version_flag("--version", program + " " + VersionText(), "print the version and exit");
    app.footer("Exit codes:\n" + exitCodes);
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::Success& e) {
        // --help and --version.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << app.get_name() << ": " << e.what() << "\n"
                  << CLI::Formatter().make_usage(&app, app.get_name()) << "Run with --help for more.\n";
        return kExitUsage;
    }
}

void AddLogOptions(CLI::App& app, LogOptions& options) {
    app.add_option("--log-level", options.level, "the least level the console shows: error, warning, info, debug")
        ->check(CLI::IsMember({"error", "warning", "info", "debug"}))
        ->capture_default_str();
    app.add_option("--log-format", options.format,
                   "brief (one line per entry: time, level, text) or full (the log's records); default: brief on "
                   "a terminal")
        ->check(CLI::IsMember({"brief", "full"}));
}

void ApplyLogOptions(const LogOptions& options) {
    bool brief = options.format.empty() ? ::isatty(STDERR_FILENO) == 1 : options.format == "brief";
    Console::SetEchoStyle(brief ? EchoStyle::Brief : EchoStyle::Full);
    Console::SetEchoLevel(Console::ParseConsoleLevel(options.level).value_or(ConsoleLevel::Debug));
}

CLI::Validator WholeNumberAtLeast(long long least) {
    std::string want = "a whole number of at least " + std::to_string(least);
    return CLI::Validator(
        [least, want](std::string& text) -> std::string {
            size_t used = 0;
            long long value = 0;
            try {
                value = std::stoll(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != text.size() || value < least) return text + " is not " + want;
            return {};
        },
        "N>=" + std::to_string(least));
}

CLI::Validator NumberAbove(double bound) {
    std::string want = "a number above " + CLI::detail::to_string(bound);
    return CLI::Validator(
        [bound, want](std::string& text) -> std::string {
            size_t used = 0;
            double value = 0;
            try {
                value = std::stod(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != text.size() || !(value > bound)) return text + " is not " + want;
            return {};
        },
        "X>" + CLI::detail::to_string(bound));
}

std::string UnsafeSecretsFile(const std::string& appHome) {
    std::string path = (fs::path(appHome) / "secrets.json").string();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return {};
    return "the secrets file " + path +
           " may be read or written by others: its keys are no longer secret; make new keys and keep the file "
           "private (chmod 600)";
}

fs::path ProgramFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : self.parent_path();
}

namespace {

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// "cove-host" lives in the build tree at tools/cove_host/.
std::string BuildFolderOf(const std::string& program) {
    std::string folder = program;
    for (char& c : folder)
        if (c == '-') c = '_';
    return folder;
}

}  // namespace

std::optional<fs::path> FindSiblingProgram(const std::string& name) {
    fs::path here = ProgramFolder();
    for (const fs::path& candidate : {here / name, here.parent_path() / BuildFolderOf(name) / name})
        if (IsFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal();
    return std::nullopt;
}

namespace {

// PREFIX/bin/program -> PREFIX/share/cove/NAME; build/tools/x/program ->
// build/share/cove/NAME.
std::optional<fs::path> FindShared(const std::string& name) {
    fs::path here = ProgramFolder();
    const std::vector<fs::path> candidates{here.parent_path() / "share/cove" / name,
                                           here.parent_path().parent_path() / "share/cove" / name};
    for (const fs::path& candidate : candidates)
        if (IsFolder(candidate)) return candidate.lexically_normal();
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> FindBasePackage() {
    return FindShared("base_package");
}

std::optional<fs::path> FindTemplate() {
    return FindShared("template");
}

}  // namespace cove::tools

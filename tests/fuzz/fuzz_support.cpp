#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/console.h"

namespace cove::fuzz {

void QuietConsole() {
    static const bool done = [] {
        Console::SetEchoToStderr(false);
        return true;
    }();
    (void)done;
}

const std::string& ScratchDir() {
    // Never destroyed: the exit handler below still needs it after static
    // destructors have run.
    static const std::string& dir = *new std::string([] {
        // In memory where the system has it: the safe writes under test sync
        // every file, which a disk makes a thousand times slower.
        std::error_code ec;
        const auto base = std::filesystem::is_directory("/dev/shm", ec)
                              ? std::filesystem::path("/dev/shm")
                              : std::filesystem::temp_directory_path();
        const auto path = base / ("cove-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        return path.string();
    }());
    return dir;
}

void ResetScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
    std::filesystem::create_directories(ScratchDir(), ec);
}

}  // namespace cove::fuzz

// A downloaded or shipped zip archive unpacked into a scratch folder, driven
// to its end frame by frame as the update pipeline drives it.
#include <cstdint>
#include <string>

#include "base/task.h"
#include "files/file_utility.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    cove::fuzz::ResetScratchDir();
    cove::TaskScheduler scheduler;
    cove::FrameClock clock;
    const auto id = scheduler.Start(cove::FileUtility::UnZip(
        std::string(cove::fuzz::AsText(data, size)), cove::fuzz::ScratchDir() + "/out",
        [](int, int64_t, const std::optional<std::string>&) {}));
    for (int frame = 0; frame < 100000 && scheduler.IsRunning(id); ++frame) {
        clock.frame += 1;
        clock.time += 1.0 / 60;
        clock.realtime = clock.time;
        scheduler.Tick(clock);
    }
    return 0;
}

#pragma once
// The content update's progress as one line on a terminal:
//
//   download [########            ] 3/7 LuaScripts/ui/title.lua.bytes
//
// rewritten in place as files arrive, ended with a line break after the
// last. It follows the update's own console lines (the count of files to
// fetch, then one line per file written), so it shows what the update
// reports, on any thread it reports from.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace cove {

class DownloadProgress {
public:
    // Writes to stdout; `terminal` false: prints nothing (a pipe or a file
    // gets the console lines alone).
    explicit DownloadProgress(bool terminal);
    ~DownloadProgress();
    DownloadProgress(const DownloadProgress&) = delete;
    DownloadProgress& operator=(const DownloadProgress&) = delete;

    // One console message; the line it makes, or "" when it is none of the
    // update's (public for tests).
    std::string Feed(std::string_view message);

private:
    // Shared with the console subscription, which may still be running on
    // another thread when this object goes.
    struct Count {
        std::mutex mutex;
        int64_t total = 0;
        int64_t done = 0;
        std::string Feed(std::string_view message);
    };
    std::shared_ptr<Count> count_ = std::make_shared<Count>();
    int token_ = 0;
};

}  // namespace cove

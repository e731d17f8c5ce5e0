#pragma once
// Writes the stored local list off the main thread: the newest text for a
// file replaces one still waiting, so a burst of installed files costs one
// encrypted, flushed write, and the frame loop never waits for the disk.
// Flush waits until everything posted is written, and tells whether every
// write since the last Flush succeeded; a failed one is logged with its path
// and leaves the old file in place.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace cove::hotupdate {

class ListWriter {
public:
    ListWriter();
    ~ListWriter();  // flushes
    ListWriter(const ListWriter&) = delete;
    ListWriter& operator=(const ListWriter&) = delete;

    // Encrypts `text` (the list's written form; empty for an empty list) and
    // writes it to `path` soon.
    void Post(std::string path, std::string text);
    // False when a write since the last Flush failed.
    [[nodiscard]] bool Flush();

    // Encrypts and writes now; false (the old file kept, the reason logged)
    // when either fails.
    [[nodiscard]] static bool WriteNow(const std::string& path, const std::string& text);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> pending_;
    bool writing_ = false;
    bool failed_ = false;  // a write since the last Flush failed
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace cove::hotupdate

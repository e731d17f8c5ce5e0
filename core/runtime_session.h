#pragma once
// What a host program starts before anything else and ends at an orderly
// quit, in the boot order: the logger first, then the background worker.
// Ending drains the worker, so that a save asked for before the quit is on
// disk before the process ends (a kill skips this: it stays a kill), then
// releases the logger.
#include <string>

namespace cove {

class RuntimeSession {
public:
    // LogMan.Init over `persistentDataPath`, then ThreadWorker.Init.
    explicit RuntimeSession(const std::string& persistentDataPath);
    // Ends the session when End was not called.
    ~RuntimeSession();
    RuntimeSession(const RuntimeSession&) = delete;
    RuntimeSession& operator=(const RuntimeSession&) = delete;

    // Drains the worker and releases the logger; once.
    void End();

private:
    bool ended_ = false;
};

}  // namespace cove

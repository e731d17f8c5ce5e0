#pragma once
// What a host program starts before anything else and ends at an orderly
// quit, in the boot order: the logger first, then the background worker.
// Ending drains the worker, so that a save asked for before the quit is on
// disk before the process ends (a kill skips this: it stays a kill), waits
// (bounded) for what the quit wait covers, then releases the logger.
#include <functional>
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

    // Drains the worker, runs the quit wait, then releases the logger; once.
    void End();

    // What an orderly quit waits for once the worker is drained (the
    // uploads it started among them), with the logger still open. Start-up
    // installs it; empty: nothing.
    static void SetQuitWait(std::function<void()> wait);

private:
    bool ended_ = false;
};

}  // namespace cove

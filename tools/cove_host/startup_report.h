#pragma once
// How far a host run's start-up got, for the console: the host's exit code
// and its one line when a run ends before the Lua program started.
//
// The steps, in start-up order: the record key (from the scene's secret, or
// the development lookup: the key file, then the key endpoint), the package
// record and run settings downloads, the login screen, the content update,
// the Lua program. The web client is watched through a wrapper installed in
// the service registry, so a wait on a download names its URL (without its
// query, which may carry tokens).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/reflection.h"
#include "platform/web_client.h"

namespace cove {

class Engine;

// Remembers the exchanges of the client it wraps, to name the pending one.
class WatchedWebClient final : public WebClient {
public:
    explicit WatchedWebClient(std::shared_ptr<WebClient> inner) : inner_(std::move(inner)) {}

    std::shared_ptr<WebTransfer> Start(WebRequestOptions options, std::shared_ptr<WebObserver> observer,
                                       std::string* error) override;

    // The oldest exchange still running, as "URL"; none when all are done.
    std::optional<std::string> Pending() const;
    // The last exchange that failed, as "URL: reason"; none when none did.
    std::optional<std::string> LastFailure() const;

    // Wraps the current client of the service registry (once per process run).
    static std::shared_ptr<WatchedWebClient> Install();

private:
    class Observer;
    // The last failure, shared with the observers: an exchange may end on
    // the transfer thread while this client is going away.
    struct Failures {
        std::mutex mutex;
        std::optional<std::string> last;
        void Note(std::string failure);
    };

    struct Exchange {
        std::string url;
        std::weak_ptr<WebTransfer> transfer;
    };
    std::shared_ptr<WebClient> inner_;
    mutable std::mutex mutex_;
    mutable std::vector<Exchange> exchanges_;
    std::shared_ptr<Failures> failures_ = std::make_shared<Failures>();
};

// A URL without its query and fragment.
std::string WithoutQuery(const std::string& url);

// Watches the start-up from a node kept across scenes: names a silent wait
// for the record key on the console once, as soon as it begins.
class StartupReport : public Component {
    COVE_COMPONENT(StartupReport)

public:
    std::shared_ptr<WatchedWebClient> web;
    // Frames to run once the Lua program has started (0: no limit); when
    // they are done the engine quits with 0 and `luaFramesDone` is set.
    int64_t luaFrames = 0;
    bool luaFramesDone = false;

    // What the start-up waits for, as the end of "start-up stopped at ...";
    // none once the Lua program runs.
    std::optional<std::string> WhatStartupWaitsFor() const;

protected:
    void Update() override;

private:
    std::optional<std::string> KeyStep() const;
    std::optional<std::string> WebStep(const std::string& what) const;
    bool keyWaitTold_ = false;
    int64_t luaFramesRun_ = 0;
};

}  // namespace cove

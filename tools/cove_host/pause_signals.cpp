#include "tools/cove_host/pause_signals.h"

#include <csignal>

#include <atomic>

#include "engine/engine.h"
#include "engine/node.h"

namespace cove {

COVE_REGISTER_COMPONENT(HostPauseWatch) {}

namespace {

// Pending requests, set from signal handlers (lock-free atomics only).
std::atomic<bool> pauseAsked{false};
std::atomic<bool> pauseBySignal{false};
std::atomic<bool> resumeAsked{false};

std::function<void()>& StopAction() {
    static std::function<void()> stop;
    return stop;
}

extern "C" void OnStopSignal(int) {
    pauseBySignal = true;
    pauseAsked = true;
}

extern "C" void OnContinueSignal(int) {
    resumeAsked = true;
}

void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void HostPauseWatch::InstallSignalHandlers() {
    Install(SIGTSTP, &OnStopSignal);
    Install(SIGCONT, &OnContinueSignal);
}

void HostPauseWatch::Request(bool paused) {
    if (paused)
        pauseAsked = true;
    else
        resumeAsked = true;
}

void HostPauseWatch::SetStopAction(std::function<void()> stop) {
    StopAction() = std::move(stop);
}

void HostPauseWatch::Update() {
    Engine* engine = node()->engine();
    if (pauseAsked.exchange(false)) {
        engine->SendApplicationPause(true);
        if (pauseBySignal.exchange(false)) {
            // A SIGCONT that came before the pause was delivered is stale.
            resumeAsked = false;
            if (StopAction())
                StopAction()();
            else
                std::raise(SIGSTOP);
        }
    }
    if (resumeAsked.exchange(false)) engine->SendApplicationPause(false);
}

}  // namespace cove

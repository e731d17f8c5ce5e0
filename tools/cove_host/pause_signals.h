#pragma once
// The host's pause and resume: SIGTSTP (Ctrl-Z) and SIGCONT, or a call,
// become OnApplicationPause(true / false) for every component, delivered at
// the next frame, as a phone's platform reports going to the background and
// coming back.
//
// After the components have seen a pause from SIGTSTP, the process stops
// (the frame loop with it, as an app in the background does not tick) until
// SIGCONT resumes it; a pause asked for by a call does not stop the process.
#include <functional>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class HostPauseWatch : public Component {
    COVE_COMPONENT(HostPauseWatch)

public:
    // Routes SIGTSTP and SIGCONT to the watch (process-wide).
    static void InstallSignalHandlers();
    // Asks for a pause (true) or a resume (false) at the next frame.
    static void Request(bool paused);
    // What stops the process after a signalled pause (tests replace it);
    // empty restores the default, raising SIGSTOP.
    static void SetStopAction(std::function<void()> stop);

protected:
    void Update() override;
};

}  // namespace cove

#pragma once
// The times of the current frame, as the frame loop publishes them.
#include <cstdint>

namespace cove {

struct FrameTime {
    // Scaled seconds of this frame (0 on the first frame).
    double deltaTime = 0;
    // Seconds of this frame before time scaling.
    double unscaledDeltaTime = 0;
    // Seconds per fixed step.
    double fixedDeltaTime = 0.02;
    // Game time: sum of the scaled frame times, at the start of this frame.
    double time = 0;
    double unscaledTime = 0;
    // Game time of the fixed step being run (inside FixedUpdate).
    double fixedTime = 0;
    // Frames begun since the loop started; the first frame is 1.
    int64_t frameCount = 0;
    // Real seconds since the engine was created (wall clock, or the manual
    // clock when frames are stepped by hand).
    double realtimeSinceStartup = 0;
    double timeScale = 1;
    // A frame time above this is cut down to it (a debugger stop, a hitch),
    // so that fixed steps cannot pile up.
    double maximumDeltaTime = 1.0 / 3.0;
    // Fixed steps run in the current frame.
    int fixedStepsThisFrame = 0;
};

}  // namespace cove

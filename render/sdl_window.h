#pragma once
// A desktop window that shows the screen renderer's frames, scaled to the
// window, and feeds the mouse and touches to the UI event system (pointer
// 0 the mouse, 1 + n the touch fingers). SDL2 chooses the video driver from
// SDL_VIDEODRIVER (x11 under a display or Xvfb, offscreen without one).
// Closing the window quits the engine (exit code 0).
#include <memory>
#include <string>

#include "render/draw_list.h"

namespace cove {
class Engine;
}

namespace cove::render {

class SdlWindow {
public:
    // nullptr, with the reason in `error`, when no window can be opened.
    static std::unique_ptr<SdlWindow> Open(int width, int height, const std::string& title,
                                           std::string* error = nullptr);
    ~SdlWindow();

    // Shows a frame (RGBA rows from the top) scaled to the window.
    void Present(const ReadBackImage& frame);
    // Delivers the window's pending input to `engine`'s event system, in
    // screen pixels of a `screenWidth` x `screenHeight` screen.
    void PumpEvents(Engine& engine, int screenWidth, int screenHeight);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    SdlWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_ = 0, height_ = 0;
};

}  // namespace cove::render

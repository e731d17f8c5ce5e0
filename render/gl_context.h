#pragma once
// The process's OpenGL ES 3.0 context on EGL's surfaceless platform (no
// display server, no window; Mesa's software rasteriser where there is no
// GPU). Opened on first use and kept for the life of the process: one EGL
// display per process, never terminated (terminating it under the address
// sanitizer reports a leak from the driver's unloaded module).
#include <string>

namespace cove::render {

class GlContext {
public:
    // Makes the context current on this thread, opening it the first time;
    // false, with the reason in `error`, when EGL or GLES is not available.
    static bool MakeCurrent(std::string* error = nullptr);
    // Whether the context was opened in this process (runs that draw
    // nothing open none).
    static bool Opened();
    // The driver's renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)").
    static std::string RendererName();
};

}  // namespace cove::render

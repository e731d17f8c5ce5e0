#pragma once
// Executes draw lists with OpenGL ES 3.0 in the process's EGL context
// (render/gl_context.h). The screen is an offscreen framebuffer (colour and
// stencil) of the list's size; windows and snapshots read it back.
// Textures are uploaded on first use (premultiplied, rows flipped so that
// UV (0, 0) is the bottom-left corner, as in render targets) and again
// when their version changes; programs are compiled on first use or by
// WarmUp. A render texture is a framebuffer of its own, made transparent on
// first need and kept while the texture lives: a SetTarget to it draws
// there, and the list's later draws that name the texture sample it (one
// that samples the target it draws into gets transparent pixels). Main
// thread.
#include <memory>
#include <string>
#include <vector>

#include "render/backend.h"

namespace cove::render {

class GlesBackend : public Backend {
public:
    // nullptr, with the reason in `error`, when no GLES context can be had.
    static std::unique_ptr<GlesBackend> Create(std::string* error = nullptr);
    ~GlesBackend() override;

    void Execute(const DrawList& list) override;
    ReadBackImage ReadScreen() override;
    const char* Name() const override { return "gles"; }

    // Compiles every pass of the named shaders; the names that failed.
    std::vector<std::string> WarmUp(const std::vector<std::string>& shaderNames);
    // Seconds since start, for shaders that animate ("_Time").
    void SetTime(float seconds) { time_ = seconds; }

private:
    GlesBackend();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    float time_ = 0;
};

}  // namespace cove::render

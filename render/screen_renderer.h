#pragma once
// Draws an engine's frames: after each late tick it builds the draw list
// and has a backend execute it, when anything wants the frame: a window, a
// snapshot due this frame, a read-back or a capture asked for. A run that
// never asks draws nothing and opens no graphics context; the GLES backend
// is made on first need (or a given backend, the null one in tests).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "render/backend.h"
#include "render/draw_list_builder.h"

namespace cove {
class Engine;
}

namespace cove::render {

class ScreenRenderer {
public:
    // Hooks into `engine`'s frames until destroyed.
    ScreenRenderer(Engine& engine, BuildOptions options, std::unique_ptr<Backend> backend = nullptr);
    ~ScreenRenderer();
    ScreenRenderer(const ScreenRenderer&) = delete;
    ScreenRenderer& operator=(const ScreenRenderer&) = delete;

    // The renderer of the current engine, if one is installed.
    static ScreenRenderer* Current();

    // Draw every frame (a window shows them).
    void SetContinuous(bool on) { continuous_ = on; }
    // Draw frame `frame` (counted from 1) for a snapshot, or the frame in
    // which a quit is asked for, whichever comes first (0: only at the quit).
    void SetSnapshotFrame(int64_t frame) { snapshotFrame_ = frame; }
    // Whether the snapshot's frame has been drawn.
    bool SnapshotReady() const { return snapshotDrawn_; }

    // Runs once, with the screen's pixels, after the next frame is drawn.
    void ReadBackNextFrame(std::function<void(ReadBackImage)> done);
    // A hook that sees every drawn frame's list after the scene, before it
    // runs (targets, blits through named shaders, read-backs); its id.
    int AddPostProcess(std::function<void(DrawList& list)> hook);
    void RemovePostProcess(int id);

    // Builds and draws the frame now; false (with the reason logged once)
    // when no backend can be had.
    bool DrawNow();
    // The pixels of the last drawn frame, RGBA rows from the top.
    ReadBackImage ReadScreen();
    // Writes the last drawn frame as a PNG; false with the reason in `error`.
    bool WriteSnapshot(const std::string& path, std::string* error = nullptr);

    // Compiles the shaders named (a renderer present: the update pipeline's
    // warm-up); the names that failed. Opens the backend.
    std::vector<std::string> WarmUpShaders(const std::vector<std::string>& names);

    // Runs after every drawn frame (a window presents it).
    void SetAfterDraw(std::function<void()> done) { afterDraw_ = std::move(done); }

    Backend* backend() { return backend_.get(); }
    const DrawList& lastList() const { return list_; }
    const BuildOptions& options() const { return options_; }
    int64_t framesDrawn() const { return framesDrawn_; }

private:
    void OnFrame();
    bool EnsureBackend();

    Engine& engine_;
    BuildOptions options_;
    std::unique_ptr<Backend> backend_;
    bool backendFailed_ = false;
    DrawListBuilder builder_;
    DrawList list_;
    bool continuous_ = false;
    int64_t snapshotFrame_ = -1;  // -1: no snapshot
    bool snapshotDrawn_ = false;
    std::vector<std::function<void(ReadBackImage)>> readBacks_;
    std::vector<std::pair<int, std::function<void(DrawList&)>>> postProcess_;
    int nextHookId_ = 1;
    int64_t framesDrawn_ = 0;
    std::function<void()> afterDraw_;
};

// Writes RGBA rows from the top as a PNG; false with the reason in `error`.
bool WritePng(const std::string& path, const ReadBackImage& image, std::string* error = nullptr);

}  // namespace cove::render

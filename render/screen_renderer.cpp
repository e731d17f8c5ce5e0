/*
 * Draws the engine's state once per frame, when something calls for it. The engine calls OnFrame
 * after its late update; that decides whether a frame is due, and DrawNow then builds the list,
 * lets post-process hooks change it, appends waiting read-backs and executes it. The backend is
 * created on first need, and Current gives other code the renderer constructed last.
 */
#include "render/screen_renderer.h"

#include <stb/stb_image_write.h>

#include "base/console.h"
#include "engine/engine.h"
#include "render/gles_backend.h"
#include "render/text_mesh.h"

namespace cove::render {

namespace {
ScreenRenderer*& CurrentRenderer() {
    static ScreenRenderer* current = nullptr;
    return current;
}
}  // namespace

ScreenRenderer::ScreenRenderer(Engine& engine, BuildOptions options, std::unique_ptr<Backend> backend)
    : engine_(engine), options_(options), backend_(std::move(backend)) {
    InstallTextMeshes();
    // The callback captures `this`, so the destructor has to remove it, and the engine must
    // outlive the renderer.
    engine_.SetAfterLateUpdate([this] { OnFrame(); });
    CurrentRenderer() = this;
}

ScreenRenderer::~ScreenRenderer() {
    engine_.SetAfterLateUpdate(nullptr);
    // A newer renderer may have taken the place; it is left alone.
    if (CurrentRenderer() == this) CurrentRenderer() = nullptr;
}

ScreenRenderer* ScreenRenderer::Current() {
    return CurrentRenderer();
}

void ScreenRenderer::ReadBackNextFrame(std::function<void(ReadBackImage)> done) {
    // A waiting callback makes the next OnFrame draw even when drawing is not continuous.
    if (done) readBacks_.push_back(std::move(done));
}

int ScreenRenderer::AddPostProcess(std::function<void(DrawList&)> hook) {
    int id = nextHookId_++;
    postProcess_.emplace_back(id, std::move(hook));
    return id;
}

void ScreenRenderer::RemovePostProcess(int id) {
    std::erase_if(postProcess_, [id](const auto& h) { return h.first == id; });
}

void ScreenRenderer::OnFrame() {
    // A negative snapshotFrame_ asks for no snapshot, 0 for one at quitting, and 30 for one from
    // frame 30 on, or at quitting if that comes sooner.
    bool snapshotDue = snapshotFrame_ >= 0 && !snapshotDrawn_ &&
                       ((snapshotFrame_ > 0 && engine_.Time().frameCount >= snapshotFrame_) || engine_.QuitRequested());
    if (!continuous_ && !snapshotDue && readBacks_.empty() && postProcess_.empty()) return;
    // Marked only after a successful draw, so a failed one is tried again.
    if (DrawNow() && snapshotDue) snapshotDrawn_ = true;
}

bool ScreenRenderer::EnsureBackend() {
    if (backend_) return true;
    // Failure is remembered, so creation is not retried and the error is logged once.
    if (backendFailed_) return false;
    std::string error;
    backend_ = GlesBackend::Create(&error);
    if (!backend_) {
        backendFailed_ = true;
        Console::Error("cannot draw: " + error);
        return false;
    }
    return true;
}

bool ScreenRenderer::DrawNow() {
    if (!EnsureBackend()) return false;
    if (auto* gles = dynamic_cast<GlesBackend*>(backend_.get()))
        gles->SetTime(static_cast<float>(engine_.Time().time));
    builder_.Build(engine_, options_, list_);
    // Iterates over a copy so that a hook may add or remove hooks; such changes count from the
    // next draw.
    auto hooks = postProcess_;
    for (auto& [id, hook] : hooks) hook(list_);
    if (!readBacks_.empty()) {
        // Emptied before Execute, so a callback that asks for another read-back is queued for the
        // next draw. Coming after the hooks, the read-back includes what they added.
        auto waiting = std::move(readBacks_);
        readBacks_.clear();
        list_.ReadBack(0, [waiting](ReadBackImage image) {
            for (const auto& done : waiting) done(image);
        });
    }
    backend_->Execute(list_);
    ++framesDrawn_;
    if (afterDraw_) afterDraw_();
    return true;
}

ReadBackImage ScreenRenderer::ReadScreen() {
    // Before a backend exists the image is empty, which WritePng rejects.
    return backend_ ? backend_->ReadScreen() : ReadBackImage{};
}

bool ScreenRenderer::WriteSnapshot(const std::string& path, std::string* error) {
    // Draws only if nothing has been drawn yet; otherwise the latest frame is written.
    if (framesDrawn_ == 0 && !DrawNow()) {
        if (error) *error = "no frame could be drawn";
        return false;
    }
    return WritePng(path, ReadScreen(), error);
}

std::vector<std::string> ScreenRenderer::WarmUpShaders(const std::vector<std::string>& names) {
    // Without a backend every name counts as failed; a backend other than GLES compiles nothing
    // and reports no failures.
    if (!EnsureBackend()) return names;
    if (auto* gles = dynamic_cast<GlesBackend*>(backend_.get())) return gles->WarmUp(names);
    return {};
}

bool WritePng(const std::string& path, const ReadBackImage& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        if (error) *error = "no pixels to write";
        return false;
    }
    // Screens are opaque; a PNG of them carries no alpha.
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
    // The two indices advance by 4 and 3, so pixel 1 goes from bytes 4 to 6 into bytes 3 to 5.
    for (size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
        rgb[j] = image.rgba[i];
        rgb[j + 1] = image.rgba[i + 1];
        rgb[j + 2] = image.rgba[i + 2];
    }
    // This is a global of stb_image_write, so it also applies to later PNG writes elsewhere in the
    // process.
    stbi_write_png_compression_level = 4;
    if (!stbi_write_png(path.c_str(), image.width, image.height, 3, rgb.data(), image.width * 3)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace cove::render

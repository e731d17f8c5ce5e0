/*
 * Opens an SDL window, shows finished frames in it and turns its input into pointer calls on the
 * engine. Open builds the window, its software renderer and the clipboard link in turn, and Impl
 * owns them all, so dropping a half-built window undoes just the steps that were done. Present
 * uploads a frame's pixels into one texture that it keeps between calls. PumpEvents empties SDL's
 * queue and converts positions from the window's top-left origin to the screen's bottom-left one.
 */
#include "render/sdl_window.h"

#include <SDL.h>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "platform/clipboard.h"

namespace cove::render {

namespace {

// The desktop session's clipboard while the window is open; a driver
// without one (the offscreen driver) refuses, and the app's clipboard falls
// back to its file.
class SdlClipboard : public SessionClipboard {
public:
    bool SetText(const std::string& text) override { return SDL_SetClipboardText(text.c_str()) == 0; }
    std::optional<std::string> GetText() override {
        // An empty clipboard gives nullopt here, so a caller can tell "nothing to paste" from
        // text.
        if (!SDL_HasClipboardText()) return std::nullopt;
        char* text = SDL_GetClipboardText();
        if (!text) return std::nullopt;
        std::string copy(text);
        // SDL allocated the string, so SDL has to free it, once the copy is made.
        SDL_free(text);
        return copy;
    }
};

}  // namespace

// Made only after SDL's video has started, because the destructor quits that subsystem
// unconditionally.
struct SdlWindow::Impl {
    SdlClipboard clipboard;
    SessionClipboard* previousClipboard = nullptr;
    bool clipboardInstalled = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    ~Impl() {
        // The session must stop pointing at `clipboard` before this object goes. The rest is
        // released in reverse order of creation: the texture belongs to the renderer, and the
        // renderer to the window.
        if (clipboardInstalled) SetSessionClipboard(previousClipboard);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<SdlWindow> SdlWindow::Open(int width, int height, const std::string& title, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("cannot start SDL's video: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->impl_ = std::make_unique<Impl>();
    w->width_ = width;
    w->height_ = height;
    w->impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_SHOWN);
    if (!w->impl_->window) {
        // The message is copied before the return destroys `w`, whose clean-up makes further SDL
        // calls.
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // A software renderer: the frame arrives as pixels, so no second GL context is needed.
    w->impl_->renderer = SDL_CreateRenderer(w->impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!w->impl_->renderer) {
        if (error) *error = std::string("cannot draw into the window: ") + SDL_GetError();
        return nullptr;
    }
    // SDL reads this hint when a texture is created, so it has to be set before Present makes the
    // first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Comes last, so that a failed Open leaves the session's clipboard alone. The separate flag is
    // needed because the previous clipboard may be null.
    w->impl_->previousClipboard = SetSessionClipboard(&w->impl_->clipboard);
    w->impl_->clipboardInstalled = true;
    return w;
}

// Defined here because destroying `impl_` needs the complete Impl.
SdlWindow::~SdlWindow() = default;

void SdlWindow::Present(const ReadBackImage& frame) {
    Impl& s = *impl_;
    if (frame.width <= 0 || frame.height <= 0) return;
    // The texture is remade only when the frame's size changes. If creation fails it stays null,
    // and the next frame tries again.
    if (!s.texture || s.textureW != frame.width || s.textureH != frame.height) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                      frame.height);
        s.textureW = frame.width;
        s.textureH = frame.height;
    }
    if (!s.texture) return;
    // Rows are tightly packed, four bytes a pixel: a 640 pixel wide frame has a pitch of 2560
    // bytes.
    SDL_UpdateTexture(s.texture, nullptr, frame.rgba.data(), frame.width * 4);
    SDL_RenderClear(s.renderer);
    // Null rectangles stretch the whole texture over the whole window, without keeping the frame's
    // proportions.
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
}

void SdlWindow::PumpEvents(Engine& engine, int screenW, int screenH) {
    // With an 800x600 window and a 1600x1200 screen, the window point (200, 150) becomes (400,
    // 1200 - 300) = (400, 900).
    auto toScreen = [&](float x, float y) {
        // Window pixels from the top-left; screen pixels from the bottom-left.
        return Vec2{x * static_cast<float>(screenW) / static_cast<float>(width_),
                    static_cast<float>(screenH) - y * static_cast<float>(screenH) / static_cast<float>(height_)};
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        EventSystem& events = engine.Events();
        switch (e.type) {
            case SDL_QUIT: engine.Quit(0); break;
            case SDL_MOUSEBUTTONDOWN:
                // SDL also reports touches as mouse events marked SDL_TOUCH_MOUSEID. They are
                // skipped, or a finger would arrive twice, as pointer 0 and as its own pointer.
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                    events.PointerDown(0, toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                    events.PointerUp(0, toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    events.PointerMove(0, toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                // Adding 1 keeps fingers off the mouse's id 0: finger 3 is pointer 4 in its down,
                // move and up events alike.
                int id = 1 + static_cast<int>(e.tfinger.fingerId & 0xFFFF);
                // SDL gives finger positions as fractions of the window, so they are scaled to
                // window pixels before toScreen.
                Vec2 p = toScreen(e.tfinger.x * static_cast<float>(width_), e.tfinger.y * static_cast<float>(height_));
                if (e.type == SDL_FINGERDOWN) events.PointerDown(id, p);
                else if (e.type == SDL_FINGERUP) events.PointerUp(id, p);
                else events.PointerMove(id, p);
                break;
            }
            default: break;
        }
    }
}

}  // namespace cove::render

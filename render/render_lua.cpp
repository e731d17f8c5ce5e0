// Drawing for scripts.
//   local w = Graphics.MeasureText("登录游戏", 28)            -- pixels on one line
//   local n = Graphics.CharactersThatFit(name, 28, 200)      -- code points that fit in 200 pixels
//   Graphics.CaptureScreen(function(texture) ... end)         -- the next drawn frame, as a texture
#include <functional>
#include <memory>

#include "bridge/lua_bind.h"
#include "engine/lua_engine.h"
#include "engine/texture.h"
#include "render/screen_renderer.h"
#include "render/text_layout.h"

namespace cove {

namespace {

struct GraphicsApi {};

}  // namespace

void RegisterRenderBindings(lua_State* L) {
    lua::Class<GraphicsApi>(L, "Graphics")
        .Static("MeasureText",
                [](const std::string& text, int fontSize) {
                    return render::TextLayout().MeasureWidth(text, fontSize);
                })
        .Static("CharactersThatFit",
                [](const std::string& text, int fontSize, float width) {
                    return static_cast<int64_t>(render::TextLayout().CharactersThatFit(text, fontSize, width));
                })
        // False when nothing draws in this run (no renderer); the callback
        // then never comes. Asking opens drawing on first use.
        .Static("CaptureScreen", [](std::function<void(std::shared_ptr<Texture>)> done) {
            render::ScreenRenderer* renderer = render::ScreenRenderer::Current();
            if (!renderer || !done) return false;
            renderer->ReadBackNextFrame([done = std::move(done)](render::ReadBackImage image) {
                done(std::make_shared<Texture>("ScreenCapture", image.width, image.height, std::move(image.rgba)));
            });
            return true;
        });
}

}  // namespace cove

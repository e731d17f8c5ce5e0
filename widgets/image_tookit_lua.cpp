// ImageTookit for scripts, and the shell's own set of splash pictures.
//   local images = ImageTookit.New()
//   images:LoadImageByStr("bg", "0|bg.png|1080,1920"); images:UpdateUI(node)
//   local shell = ImageTookit.Shell()      -- the splash pictures, or nil
#include "engine/lua_engine.h"
#include "bridge/lua_bind.h"
#include "widgets/image_tookit.h"

namespace cove::detail {

void BindImageTookit(lua_State* L) {
    lua::Class<ImageInf>(L, "ImageInf")
        .Property("type", [](const ImageInf& i) { return i.type; })
        .Property("obj", [](const ImageInf& i) { return i.obj.get(); })
        .Property("obj2", [](const ImageInf& i) { return i.obj2.get(); });
    lua::Class<ImageTookit>(L, "ImageTookit")
        .Constructor<>()
        .Method("LoadImageByStr",
                [](ImageTookit& t, const std::string& key, const std::string& strFormat) {
                    return t.LoadImageByStr(key, strFormat);
                })
        .Method("GetValue",
                [](const ImageTookit& t, const std::string& key) -> std::optional<ImageInf> {
                    const ImageInf* inf = t.GetValue(key);
                    return inf ? std::optional<ImageInf>(*inf) : std::nullopt;
                })
        .Method("GetCount", [](const ImageTookit& t) { return t.GetCount(); })
        .Method("Clear", [](ImageTookit& t) { t.Clear(); })
        .Method("UpdateUI", [](ImageTookit& t, Node* tGo) { t.UpdateUI(tGo); })
        .Static("Shell", []() -> ImageTookit* { return ImageTookit::Shell(); });
}

}  // namespace cove::detail

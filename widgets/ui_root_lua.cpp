// The UI root as scripts reach it through Game.Instance.UIRoot.
//   Game.Instance.UIRoot.TopLayer, .NormalLayer, .Root, :GetCapture()
#include "engine/lua_engine.h"
#include "bridge/lua_bind.h"
#include "widgets/ui_root.h"

namespace cove::detail {

void BindUIRoot(lua_State* L) {
    lua::BindComponentType<UICapture>("UICapture");
    // capture:GetBlurImage(function(texture) end)  -- after the next drawn frame; nil when nothing draws
    lua::Class<UICapture>(L, "UICapture")
        .Base<Component>()
        .Field("m_DownSampleNum", &UICapture::m_DownSampleNum)
        .Field("m_BlurSpreadSize", &UICapture::m_BlurSpreadSize)
        .Field("m_BlurIterations", &UICapture::m_BlurIterations)
        .Property("m_StartSample", [](const UICapture& c) { return c.m_StartSample; })
        .Method("Init", &UICapture::Init)
        .Method("GetBlurImage", [](UICapture& c, UICapture::OnGet onGet) { c.GetBlurImage(std::move(onGet)); });
    lua::BindComponentType<UIRoot>("UIRoot");
    lua::Class<UIRoot>(L, "UIRoot")
        .Base<Component>()
        .Method("InitRoot", [](UIRoot& r) { r.InitRoot(); })
        .Method("GetCapture", [](const UIRoot& r) { return r.GetCapture(); })
        .Property("Root", [](const UIRoot& r) { return r.Root(); })
        .Property("BackgroundLayer", [](const UIRoot& r) { return r.BackgroundLayer(); })
        .Property("NormalLayer", [](const UIRoot& r) { return r.NormalLayer(); })
        .Property("TopLayer", [](const UIRoot& r) { return r.TopLayer(); })
        .Property("LockLayer", [](const UIRoot& r) { return r.LockLayer(); })
        .Property("UICamera", [](const UIRoot& r) { return r.UICamera(); });
}

}  // namespace cove::detail

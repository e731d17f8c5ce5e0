// The page view for scripts.
//   local pager = node:AddComponent("PageView")       -- beside the ScrollRect
//   pager.OnUpdatePageViewCell = function(i) ... add page i to the content ... end
//   pager.OnPageChanged = function(i, page) ... end
//   pager:CreatePageView(4); pager:pageTo(2, true); pager:GetPageIndex()
#include "bridge/lua_bind.h"
#include "engine/lua_engine.h"
#include "widgets/page_view.h"

namespace cove::detail {

void BindPageView(lua_State* L) {
    using P = PageView;
    lua::BindComponentType<P>("PageView");
    lua::Class<P>(L, "PageView")
        .Base<Component>()
        .Property(
            "smooting", [](const P& p) { return p.smooting; }, [](P& p, float v) { p.smooting = v; })
        .Property(
            "sensitivity", [](const P& p) { return p.sensitivity; }, [](P& p, float v) { p.sensitivity = v; })
        .Property(
            "OnPageChanged", [](const P& p) { return p.OnPageChanged; },
            [](P& p, std::function<void(int, Node*)> f) { p.OnPageChanged = std::move(f); })
        .Property(
            "OnUpdatePageViewCell", [](const P& p) { return p.OnUpdatePageViewCell; },
            [](P& p, std::function<void(int)> f) { p.OnUpdatePageViewCell = std::move(f); })
        // The normalised position of each page, and whether a glide runs.
        .Property("posList", [](const P& p) { return p.posList(); })
        .Property("isGliding", &P::Gliding)
        .Method("CreatePageView", &P::CreatePageView)
        .Method("pageTo", &P::pageTo)
        .Method("pageToLast", &P::pageToLast)
        .Method("pageToNext", &P::pageToNext)
        .Method("GetPageIndex", &P::GetPageIndex);
}

}  // namespace cove::detail

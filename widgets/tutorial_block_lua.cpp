// The tutorial grid for scripts.
//   local block = node:GetComponent("TutorialBlock")
//   block:SetGrids({ {3, 1, 10, 20}, {5, 1, 0, 0} })   -- [id, show, x, y]
//   block:SetGrids(nil)                                -- every cell gone at once
//   block:DoShowHide(5, true, 0, 0)                    -- fade cell 5 out
#include "bridge/lua_bind.h"
#include "engine/lua_engine.h"
#include "widgets/tutorial_block.h"

namespace cove::detail {

// Gives scripts the TutorialBlock class by chaining its properties and methods onto one class
// binding in the given Lua state.
void BindTutorialBlock(lua_State* L) {
    using T = TutorialBlock;
    lua::BindComponentType<T>("TutorialBlock");
    // Camera, canvas and sprite renderer are read through Get() and assigned as plain pointers,
    // whereas the grid sprite and render texture are shared_ptrs, so assigning one makes the block
    // a co-owner. SetGrids takes an optional list, which keeps nil apart from an empty table. Rows
    // are vectors of float, so the id and the show flag travel as floats too: {3, 1, 10, 20}
    // arrives as 3.0, 1.0, 10.0, 20.0.
    lua::Class<T>(L, "TutorialBlock")
        .Base<Component>()
        .Property(
            "m_Camera", [](const T& t) { return t.m_Camera.Get(); }, [](T& t, Camera* c) { t.m_Camera = c; })
        .Property(
            "m_Canvas", [](const T& t) { return t.m_Canvas.Get(); }, [](T& t, Canvas* c) { t.m_Canvas = c; })
        .Property(
            "m_SpGrid", [](const T& t) { return t.m_SpGrid; },
            [](T& t, std::shared_ptr<Sprite> s) { t.m_SpGrid = std::move(s); })
        .Property(
            "m_RenderTexture", [](const T& t) { return t.m_RenderTexture; },
            [](T& t, std::shared_ptr<Texture> tex) { t.m_RenderTexture = std::move(tex); })
        .Property(
            "m_SpRender", [](const T& t) { return t.m_SpRender.Get(); },
            [](T& t, SpriteRenderer* s) { t.m_SpRender = s; })
        .Method("SetGrids",
                [](T& t, std::optional<std::vector<std::vector<float>>> list) { t.SetGrids(list); })
        .Method("DoShowHide", &T::DoShowHide);
}

}  // namespace cove::detail

// The game utilities for scripts (all class-level).
//   local go, trans = GameUtility.Instantiate(template)       -- no template: a new empty node
//   GameUtility.SetOrder(renderer, layerId, 40000)            -- logged and clamped to 32767
//   local mat = GameUtility.GetMaterial("UI/Default", "atlas") -- the same material every time
//   GameUtility.AddRawImageMaskBlur(node, function(code) end) -- 0 shown, -1..-4 why not
//   GameUtility.UIAddListeners({button, toggle, input, slider}, function(node, value) end)
//   local hit, node = GameUtility.GetPointerOverNode()
//   local colors = GameUtility.GenerateColors(4, 10)          -- Colors of hues 0, 100, 200, 300
//   GameUtility.SetTextWithEllipsis(text, "a long name")       -- "a lon…" when it does not fit
#include <optional>
#include <variant>

#include "bridge/lua_bind.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/lua_engine.h"
#include "engine/material.h"
#include "engine/node.h"
#include "engine/renderer.h"
#include "engine/scene_2d.h"
#include "engine/ui.h"
#include "widgets/detail/widgets_bindings.h"
#include "widgets/game_utility.h"
#include "widgets/sorting_layer_mono.h"

namespace cove::detail {

namespace {

using G = GameUtility;

// The objects of a Lua list, in order; a missing entry (nil, destroyed, or
// not a T) as nullptr. The list ends at its border, as `#` sees it.
template <typename T>
std::vector<T*> ObjectsOf(const lua::Value& list) {
    // The result keeps one slot per list entry, so entry k of the Lua list is found at index k - 1
    // here. A value without a Lua state, or one that is no table, gives an empty vector instead of
    // an error.
    std::vector<T*> out;
    lua_State* L = list.State();
    if (!L) return out;
    // From here the value lies on the Lua stack, and each way out has to take it off again, or the
    // stack would grow by one slot per call.
    list.Push(L);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        return out;
    }
    // The raw length ignores a __len metamethod. In a list with holes Lua may pick any border: {a,
    // nil, c} can count as 3 or as 1, so entries behind a hole may be lost.
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer k = 1; k <= n; ++k) {
        // Index -1 is the table at this moment, because the entry of the previous round has been
        // popped. Leaving out that pop would make the next round index into an entry instead of
        // the list.
        lua_rawgeti(L, -1, k);
        T* object = nullptr;
        // The type is tested before the conversion, so that an entry of a foreign type becomes
        // nullptr without an exception being thrown for it.
        if (lua::IsObject<T>(L, -1)) {
            try {
                object = lua::CheckObject<T>(L, -1, true);
            } catch (const lua::ScriptError&) {  // a destroyed object: missing
            }
        }
        // The catch sits inside the loop body, so this pop also runs after a failed conversion and
        // the stack stays balanced.
        lua_pop(L, 1);
        // The null entries are kept as well. For {button, destroyed, slider} the vector has three
        // places with nullptr in the middle.
        out.push_back(object);
    }
    lua_pop(L, 1);
    return out;
}

// Passes the value on in the type that the variant holds at the time: a bool stays a Lua boolean,
// a string a string and a float a number. Whatever else it holds reaches the script as nil, so a
// handler has to allow for nil as its second argument.
void CallWithValue(const lua::Function& fn, Node* node, const G::ListenerValue& value) {
    lua::CallResult r;
    if (const bool* on = std::get_if<bool>(&value))
        r = fn.Call(node, *on);
    else if (const std::string* text = std::get_if<std::string>(&value))
        r = fn.Call(node, *text);
    else if (const float* v = std::get_if<float>(&value))
        r = fn.Call(node, *v);
    else
        r = fn.Call(node, nullptr);
    // A script error ends here as a report. This function returns normally afterwards, so the code
    // that fired the listener does not see the failure.
    if (!r.ok) lua::detail::ReportCallbackError(r);
}

// Adds the first half of the class-level functions to c. Functions whose signature suits scripts
// are bound directly. The others go through a lambda that unpacks a NodeArg or ScriptNodeList,
// builds a colour or vector from plain numbers, or turns one result into several.
void BindNodesAndOrders(lua::Class<G>& c) {
    c.Static("Init", &G::Init)
        .Static("AddToManagerTrans", [](NodeArg trans) { G::AddToManagerTrans(trans); })
        .Static("Instantiate",
                [](NodeArg prefab, lua::Out<Node*>& go, lua::Out<Node*>& trans) {
                    go.value = G::Instantiate(prefab);
                    // Both results name the one node created above. Calling Instantiate again for
                    // the second result would leave an extra copy in the scene.
                    trans.value = go.value;
                })
        .Static("InstantiateAllWithPos",
                [](NodeArg prefab, NodeArg parent, std::vector<std::vector<float>> positions) {
                    G::InstantiateAllWithPos(prefab, parent, positions);
                })
        .Static("SetActive", [](NodeArg go, bool on) { G::SetActive(go, on); })
        .Static("SetActiveAll", [](const ScriptNodeList& list, bool on) { G::SetActiveAll(list.nodes, on); })
        .Static("SetRecycleAll", [](const ScriptNodeList& list) { G::SetRecycleAll(list.nodes); })
        .Static("GetRectTransformWithOffsetAndAnchor",
                [](NodeArg go, float x, float y, float z, float sx, float sy, float sz, float minX,
                   float minY, float maxX, float maxY, float aMinX, float aMinY, float aMaxX, float aMaxY) {
                    // The fourteen numbers are grouped by position only: two triples, then four
                    // pairs. Since they all are floats, a swapped pair would still compile, so the
                    // order has to match the parameter list of the lambda and of the function
                    // called.
                    return G::GetRectTransformWithOffsetAndAnchor(go, {x, y, z}, {sx, sy, sz}, {minX, minY},
                                                                  {maxX, maxY}, {aMinX, aMinY},
                                                                  {aMaxX, aMaxY});
                })
        .Static("PointInbounds", [](NodeArg go, const Vec2& p) { return G::PointInbounds(go, p); })
        .Static("RotateVectorWithDegree", &G::RotateVectorWithDegree)
        .Static("UpdateBoxColliderSize", [](NodeArg go) { G::UpdateBoxColliderSize(go); })
        .Static("ColliderIntersects", [](NodeArg a, NodeArg b) { return G::ColliderIntersects(a, b); })
        .Static("ColliderContains", [](NodeArg go, const Vec3& p) { return G::ColliderContains(go, p); })
        .Static("GetRandomInt", &G::GetRandomInt)
        .Static("GetRandomFloat", &G::GetRandomFloat)
        .Static("MaterialKey", &G::MaterialKey)
        .Static("SetMaterialCache",
                [](const std::string& key, std::shared_ptr<Material> mat) {
                    // The lambda has its own shared pointer, so it can hand that on by move and
                    // spare a second change of the reference count.
                    G::SetMaterialCache(key, std::move(mat));
                })
        .Static("GetMaterial", &G::GetMaterial)
        .Static("SetSprite",
                [](SpriteRenderer* r, std::shared_ptr<Sprite> sp) { G::SetSprite(r, std::move(sp)); })
        .Static("SetOrder", [](Renderer* r, int layerId, int64_t order) { G::SetOrder(r, layerId, order); })
        .Static("SetOrderScript", [](NodeArg go, int type, int flag, int layerId,
                                     int order) { return G::SetOrderScript(go, type, flag, layerId, order); })
        .Static("SetColorSpriteRenderer",
                [](SpriteRenderer* r, float red, float g, float b, float a) {
                    // The first channel is called red here because r is already the renderer. The
                    // four numbers become one colour in the order red, green, blue, alpha.
                    G::SetColorSpriteRenderer(r, {red, g, b, a});
                })
        .Static("SetColorSpriteRendererAll",
                [](NodeArg parent, float red, float g, float b, float a) {
                    G::SetColorSpriteRendererAll(parent, {red, g, b, a});
                })
        .Static("SetSpriteRendererSMaterial",
                [](SpriteRenderer* r, const std::string& name) { G::SetSpriteRendererSMaterial(r, name); })
        .Static(
            "SetSpriteRendererSMaterialAll",
            [](NodeArg parent, const std::string& name) { G::SetSpriteRendererSMaterialAll(parent, name); })
        .Static("SetSkeletonMaterial",
                [](NodeArg go, const std::string& msg) { G::SetSkeletonMaterial(go, msg); })
        .Static("SetSkeletonColor",
                [](NodeArg go, float r, float g, float b, float a, float phase) {
                    // Only the four channels go into the colour; phase stays an argument of its
                    // own behind them.
                    G::SetSkeletonColor(go, {r, g, b, a}, phase);
                })
        .Static("SetSkeletonGray",
                [](NodeArg go, int isGray, float phase) { G::SetSkeletonGray(go, isGray, phase); });
}

// Adds the second half of the functions to the same class: pointer tests, ray casts, listeners,
// text and effects. Where the C++ side writes through a reference or pointer, an Out parameter
// receives the value and becomes a further result for the script.
void BindPointersAndText(lua::Class<G>& c) {
    // The lambda returns nothing, so a script learns the outcome through the function it passes
    // in, whose code can be compared with the BlurResult values.
    c.Static("AddRawImageMaskBlur",
             [](NodeArg go, std::function<void(int)> tFun) { G::AddRawImageMaskBlur(go, std::move(tFun)); })
        .Static("IsPointerOverNode", &G::IsPointerOverNode)
        .Static("GetPointerOverNode",
                [](lua::Out<Node*>& pressed) { return G::GetPointerOverNode(pressed.value); })
        .Static("IsPointerDownOverNode", &G::IsPointerDownOverNode)
        .Static("GetPointerDownOverNode",
                [](lua::Out<Node*>& pressed) { return G::GetPointerDownOverNode(pressed.value); })
        .Static("IsPointInParent", &G::IsPointInParent)
        .Static("GetScreenPos",
                [](NodeArg go, const Camera* cam, NodeArg rect) { return G::GetScreenPos(go, cam, rect); })
        .Static("RayTouched3D", [](const Vec2& p, const Camera* cam) { return G::RayTouched3D(p, cam); })
        .Static("RayTouchedWithoutUI",
                [](const Vec2& p, const Camera* cam) { return G::RayTouchedWithoutUI(p, cam); })
        .Static("RayTouched2D",
                [](const Vec2& p, const Camera* cam, lua::Out<Node*>& go, lua::Out<Node*>& trans) {
                    // A miss gives nullptr, and the second result is copied from the first, so a
                    // script gets either the same node twice or nothing twice.
                    go.value = G::RayTouched2D(p, cam);
                    trans.value = go.value;
                })
        .Static("RayTouched2DVt2",
                [](const Vec2& p, const Camera* cam, lua::Out<Node*>& go, lua::Out<Vec2>& vt2) {
                    // RayTouched2D sets the point to (0, 0) before it looks for a hit. After a
                    // miss the point is therefore zero and not stale, and only the node tells a
                    // miss from a hit at the origin.
                    go.value = G::RayTouched2D(p, cam, &vt2.value);
                })
        // A copy of the one list (scripts get a table of their own).
        .Static(
            "RayWorldUI",
            [](const Vec3& world, const Camera* cam, NodeArg target) -> std::optional<std::vector<Node*>> {
                // The pointer leads to a list that the next RayWorldUI call clears and refills, so
                // it must not be kept beyond this lambda.
                const std::vector<Node*>* hits = G::RayWorldUI(world, cam, target);
                // Null stands both for a missing camera and for no hit. A script therefore gets no
                // list at all in these cases, not an empty one.
                if (!hits) return std::nullopt;
                return *hits;
            })
        .Static("GraphicRaycaster",
                [](const Vec2& pos, NodeArg target) { return G::GraphicRaycaster(pos, target); })
        .Static("UIAddListeners",
                [](lua::Value coms, lua::Function call) {
                    // Without a function nothing is registered, so no control ends up with a
                    // listener that would have nothing to call.
                    if (!call) return;
                    // The Lua list is read once, at this moment; components added to the table
                    // later get no listener. The inner lambda captures the function by value,
                    // because it is called long after this one has returned and its own parameters
                    // are gone.
                    G::UIAddListeners(
                        ObjectsOf<Component>(coms),
                        [call](Node* node, const G::ListenerValue& v) { CallWithValue(call, node, v); });
                })
        .Static("GenerateColors", &G::GenerateColors)
        .Static("GenerateColorsW", &G::GenerateColorsW)
        .Static("GetTimeStamp", &G::GetTimeStamp)
        .Static("ToLiteralStr", &G::ToLiteralStr)
        .Static("HandleTextContentFormat", &G::HandleTextContentFormat)
        .Static("SetTextWithEllipsis",
                [](Text* text, const std::string& content) { G::SetTextWithEllipsis(text, content); })
        .Static("SetOutlineColor", [](NodeArg go, const Color& c) { G::SetOutlineColor(go, c); })
        .Static("SetShadowColor", [](NodeArg go, const Color& c) { G::SetShadowColor(go, c); })
        .Static("SetGradientColorT", [](NodeArg go, const Color& c) { G::SetGradientColorT(go, c); })
        .Static("SetGradientColorB", [](NodeArg go, const Color& c) { G::SetGradientColorB(go, c); })
        .Static("ResetAnimation",
                [](Animation* anim, const std::string& name) { G::ResetAnimation(anim, name); })
        .Static("PlayAnimationState",
                [](Animation* anim, const std::string& name) { G::PlayAnimationState(anim, name); })
        .Static("QuitGame", &G::QuitGame)
        .Static("Vibrate", &G::Vibrate);
}

}  // namespace

// Creates the class GameUtility in the given Lua state and fills it in two steps, both working on
// the same class object.
void BindGameUtility(lua_State* L) {
    auto c = lua::Class<G>(L, "GameUtility");
    // Gives the codes of AddRawImageMaskBlur names, taken from the C++ constants, so that scripts
    // need not repeat the numbers and follow when a constant changes.
    c.Enum<int>("BlurResult", {{"Done", G::kBlurDone},
                               {"NoNode", G::kBlurNoNode},
                               {"NoRawImage", G::kBlurNoRawImage},
                               {"NoCapture", G::kBlurNoCapture},
                               {"NoImage", G::kBlurNoImage}});
    BindNodesAndOrders(c);
    BindPointersAndText(c);
}

}  // namespace cove::detail

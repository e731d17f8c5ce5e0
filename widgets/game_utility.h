#pragma once
// A class-wide toolbox for scripts: one call where a script would need
// several bridge calls. Creating and placing nodes, colours, materials and
// sort orders, pointer tests, listener wiring, colour generation, the time
// stamp, text helpers, the blurred backdrop.
//
// Null-safe throughout: an operation whose node, component or renderer is
// missing (or whose node lacks the component) does nothing and returns its
// empty result (none, false, an empty list).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace cove {

class Animation;
class Camera;
class Component;
class Material;
class Node;
class RectTransform;
class Renderer;
class SortingLayerMono;
class Sprite;
class SpriteRenderer;
class Text;

class GameUtility {
public:
    // --- nodes ---
    // Makes sure the scene node "Managers" exists (kept across scenes).
    static void Init();
    // Finds or creates "Managers" (kept across scene loads) and parents
    // `trans` under it when given.
    static void AddToManagerTrans(Node* trans);
    // A copy of `prefab` without a parent, or a new empty node without one.
    static Node* Instantiate(const Node* prefab);
    // A copy of `prefab` under `parent` (keeping local values) at each
    // [x, y, z] of `positions` (entries with fewer than 3 numbers are skipped).
    static std::vector<Node*> InstantiateAllWithPos(const Node* prefab, Node* parent,
                                                    const std::vector<std::vector<float>>& positions);
    static void SetActive(Node* go, bool isActive);
    // Every node present in the list (missing entries are skipped).
    static void SetActiveAll(const std::vector<Node*>& list, bool isActive);
    // Cancels each node's tweens and parents it under the asset manager's recycle node.
    static void SetRecycleAll(const std::vector<Node*>& list);
    // Gets or adds the node's rectangle layout and sets, in this order: the
    // anchored position, anchor min and max, offset min and max, local scale.
    static RectTransform* GetRectTransformWithOffsetAndAnchor(Node* go, Vec3 position, Vec3 scale,
                                                              Vec2 offsetMin, Vec2 offsetMax, Vec2 anchorMin,
                                                              Vec2 anchorMax);
    // Whether tPos (parent space) lies in the node's rectangle, bounds included.
    static bool PointInbounds(const Node* go, Vec2 tPos);
    static Vec3 RotateVectorWithDegree(float angle, Vec3 target, Vec3 axis);

    // --- colliders (engine/physics.h) ---
    // Fits the node's box collider to its rectangle: size (w, h, 0), centre
    // ((0.5 - pivot.x) w, (0.5 - pivot.y) h, 0).
    static void UpdateBoxColliderSize(Node* go);
    // Whether the world bounds of the two box colliders overlap on every
    // axis; touching counts.
    static bool ColliderIntersects(const Node* go1, const Node* go2);
    // Whether the box collider's world bounds hold the point (edges included).
    static bool ColliderContains(const Node* go, Vec3 point);

    // --- random numbers (the runtime's seedable source, seeded once) ---
    // minimum <= n < maximum.
    static int GetRandomInt(int minimum, int maximum);
    // minimum <= f <= maximum.
    static float GetRandomFloat(float minimum, float maximum);

    // --- materials and sort orders ---
    // The cache key of a shader and texture name; the two parts stay apart
    // ("AB" + "c" and "A" + "Bc" are two keys).
    static std::string MaterialKey(const std::string& shaderName, const std::string& txtName);
    // Adds `mat` under saveKey unless the key is present (the first wins).
    static void SetMaterialCache(const std::string& saveKey, std::shared_ptr<Material> mat);
    // The cached material of MaterialKey(shaderName, txtName), else a new
    // one of that shader, cached; none (nothing cached) without the shader.
    static std::shared_ptr<Material> GetMaterial(const std::string& shaderName, const std::string& txtName);
    // Entries are never removed; tests start over.
    static void ClearMaterialCache();
    static void SetSprite(SpriteRenderer* renderer, std::shared_ptr<Sprite> sp);
    // The sorting layer and the order. An order outside -32768..32767 is
    // logged at error level ("###### OrderInLayer Limited !! <node> Num:<n>")
    // and clamped to the nearest value the renderer holds.
    static void SetOrder(Renderer* render, int layerId, int64_t orderInLayer);
    // Gets or adds the node's SortingLayerMono and runs its Setup.
    static SortingLayerMono* SetOrderScript(Node* go, int type, int flag, int layerId, int order);
    static void SetColorSpriteRenderer(SpriteRenderer* renderer, Color c);
    // Every direct child of tParent that draws a sprite (not grandchildren).
    static void SetColorSpriteRendererAll(Node* tParent, Color c);
    // GetMaterial(name, "shared") as the sprite renderer's shared material,
    // unless its shader is already `name`.
    static void SetSpriteRendererSMaterial(SpriteRenderer* render, const std::string& name);
    static void SetSpriteRendererSMaterialAll(Node* tParent, const std::string& name);

    // --- skeletons (engine/skeleton_renderer.h) ---
    // Draws the skeleton with shader `msg` over its own atlas texture,
    // unless a replaced material of its overrides is already named `msg`.
    // The material is cached per shader and texture object, so two textures
    // that share a name get two materials.
    static void SetSkeletonMaterial(Node* go, const std::string& msg);
    // The drawing renderer's property block: "_FillColor" and "_FillPhase".
    static void SetSkeletonColor(Node* go, Color c, float phase);
    // The same with "_GrayMode" and "_FillPhase".
    static void SetSkeletonGray(Node* go, int isGray, float phase);

    // --- the blurred backdrop ---
    // Result codes of AddRawImageMaskBlur.
    enum BlurResult : int {
        kBlurDone = 0,
        kBlurNoNode = -1,
        kBlurNoRawImage = -2,
        kBlurNoCapture = -3,
        kBlurNoImage = -4
    };
    // Puts a blurred capture of the screen into the node's raw image; codes
    // -1..-3 at once, 0 or -4 once the capture arrives. tFun may be missing.
    static void AddRawImageMaskBlur(Node* go, std::function<void(int)> tFun);

    // --- pointers (touch 0) ---
    static bool IsPointerOverNode();
    // The frontmost UI node under touch 0, when touch 0 is over the UI.
    static bool GetPointerOverNode(Node*& pressObject);
    // Whether touch 0 began in this frame over the UI.
    static bool IsPointerDownOverNode();
    static bool GetPointerDownOverNode(Node*& pressObject);
    // Whether the pointed UI node or one of its ancestors is named `name`.
    static bool IsPointInParent(const std::string& name);
    // The UI nodes under the screen point that belong to the canvas of
    // `targetGraphic` (the node of a canvas or any node below one), topmost first.
    static std::vector<Node*> GraphicRaycaster(Vec2 pos, const Node* targetGraphic);

    // --- cameras and ray casts (game_utility_rays.cpp; every cast unlimited, every layer) ---
    // go's world position through uiCamera to the screen, as a point of
    // uiCanvasRect's own space (from its pivot), z 0.
    static Vec3 GetScreenPos(const Node* go, const Camera* uiCamera, const Node* uiCanvasRect);
    // The collider under a screen point: a 3D cast along the camera's ray,
    // else a 2D cast from the ray's origin straight down.
    static Node* RayTouched3D(Vec2 screenPos, const Camera* tCamera);
    // None while touch 0 is over the UI; else RayTouched3D.
    static Node* RayTouchedWithoutUI(Vec2 screenPos, const Camera* tCamera);
    // The 2D collider under the screen point (a cast without direction), and
    // its hit point in `hitPoint` ((0, 0) without a hit).
    static Node* RayTouched2D(Vec2 screenPos, const Camera* tCamera, Vec2* hitPoint = nullptr);
    // The UI nodes of targetGraphic's canvas where worldPosition shows on
    // the screen, in hit order; none without hits. Every call refills and
    // returns the same list.
    static const std::vector<Node*>* RayWorldUI(Vec3 worldPosition, const Camera* tCamera,
                                                const Node* targetGraphic);

    // --- UI wiring ---
    // What a wired control reports: none (button), on/off (toggle), the
    // text (input field), the value (slider).
    using ListenerValue = std::variant<std::monostate, bool, std::string, float>;
    using ListenerCall = std::function<void(Node* node, const ListenerValue& value)>;
    // Walks coms in order, stopping at the first missing entry (or at once
    // without call). Buttons, toggles, input fields and sliders of exactly
    // that type lose their listeners of the event and get one that calls
    // `call`; other types are skipped.
    static void UIAddListeners(const std::vector<Component*>& coms, ListenerCall call);

    // --- colours, time, text ---
    // listNum colours, hues 0, step, 2 step, ... with step = (360 / listNum +
    // Offset) % 360 (integer division, the remainder keeps the dividend's
    // sign); hues of a turn and more wrap. Empty when listNum <= 0.
    static std::vector<Color> GenerateColors(int listNum, int Offset);
    // Red, blue, magenta, green, cyan.
    static std::vector<Color> GenerateColorsW();
    // Whole seconds since 1970-01-01 00:00 UTC: the time stamp sent to servers.
    static int64_t GetTimeStamp();
    static std::string ToLiteralStr(const std::string& str);
    // Every space becomes a no-break space (U+00A0), so lines never break there.
    static std::string HandleTextContentFormat(const std::string& content);
    // Lays content out as the text shows it (size, alignment, wrap, its
    // rectangle); when only v of its n code points fit (0 < v < n), the
    // text becomes the first v - 1 and "…". Otherwise the content itself.
    static void SetTextWithEllipsis(Text* text, const std::string& content);
    // The colour of the node's outline or drop shadow effect (engine/ui_effects.h).
    static void SetOutlineColor(Node* go, Color c);
    static void SetShadowColor(Node* go, Color c);
    static void SetGradientColorT(Node* go, Color c);
    static void SetGradientColorB(Node* go, Color c);

    // --- animation ---
    // Warns "state is null : <name>" for an unknown state; else rewinds the
    // state, applies its first frame and stops it.
    static void ResetAnimation(Animation* anim, const std::string& animName);
    static void PlayAnimationState(Animation* anim, const std::string& animName);

    // --- application ---
    static void QuitGame();
    static void Vibrate();

private:
    static std::map<std::string, std::shared_ptr<Material>>& Materials();
};

}  // namespace cove

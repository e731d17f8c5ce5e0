// GameUtility's camera operations: screen positions and ray casts.
#include "widgets/game_utility.h"

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/node.h"
#include "engine/physics.h"
#include "engine/physics_2d.h"
#include "engine/ui.h"

namespace cove {

namespace {

// Lets the ray casts pass on a collider without testing it first: no collider gives no node.
Node* NodeOf(const Component* c) {
    return c ? c->node() : nullptr;
}

}  // namespace

// Projects the node to the screen, then maps that point from the rectangle's screen area to its
// own units. Example along x: own.x -100, own width 200, shown from 50 with width 400. A screen x
// of 250 gives -100 + (250 - 50) * 200 / 400 = 0.
Vec3 GameUtility::GetScreenPos(const Node* go, const Camera* uiCamera, const Node* uiCanvasRect) {
    Engine* engine = Engine::Current();
    const auto* rt = uiCanvasRect ? uiCanvasRect->GetComponent<RectTransform>() : nullptr;
    if (!engine || !go || !uiCamera || !rt) return {};
    const Vec3 screen = uiCamera->WorldToScreenPoint(go->position());
    // The rectangle as the screen shows it, back to its own units from its pivot.
    const Rect shown = engine->Events().ScreenRect(*uiCanvasRect);
    const Rect own = rt->rect();
    // The shown size is the divisor below, so a rectangle collapsed to nothing has to leave here.
    if (shown.width <= 0 || shown.height <= 0) return {};
    return {own.x + (screen.x - shown.x) * own.width / shown.width,
            own.y + (screen.y - shown.y) * own.height / shown.height, 0};
}

// A 3D collider wins. Only without one does a 2D ray run straight down from the x and y of the
// camera ray's origin.
Node* GameUtility::RayTouched3D(Vec2 screenPos, const Camera* tCamera) {
    Engine* engine = Engine::Current();
    if (!engine || !tCamera) return nullptr;
    const Ray ray = tCamera->ScreenPointToRay(screenPos);
    if (auto hit = Physics::Raycast(*engine, ray, kInfiniteDistance)) return NodeOf(hit->collider);
    RaycastHit2D down = Physics2D::Raycast(*engine, {ray.origin.x, ray.origin.y}, {0, -1}, kInfiniteDistance);
    return NodeOf(down.collider);
}

Node* GameUtility::RayTouchedWithoutUI(Vec2 screenPos, const Camera* tCamera) {
    if (IsPointerOverNode()) return nullptr;
    return RayTouched3D(screenPos, tCamera);
}

Node* GameUtility::RayTouched2D(Vec2 screenPos, const Camera* tCamera, Vec2* hitPoint) {
    // Cleared before the first return, so a miss leaves no old point behind.
    if (hitPoint) *hitPoint = {0, 0};
    Engine* engine = Engine::Current();
    if (!engine || !tCamera) return nullptr;
    const Ray ray = tCamera->ScreenPointToRay(screenPos);
    // The direction is zero: the query stays at the x and y of the ray's origin.
    RaycastHit2D hit = Physics2D::Raycast(*engine, {ray.origin.x, ray.origin.y}, {0, 0}, kInfiniteDistance);
    if (!hit) return nullptr;
    if (hitPoint) *hitPoint = hit.point;
    return NodeOf(hit.collider);
}

const std::vector<Node*>* GameUtility::RayWorldUI(Vec3 worldPosition, const Camera* tCamera,
                                                  const Node* targetGraphic) {
    // One list serves all calls, and the returned pointer refers to it. A caller that needs the
    // nodes after the next call has to copy them.
    static std::vector<Node*> grahicList;  // kept: scripts know the list by this name
    grahicList.clear();
    if (!tCamera) return nullptr;
    const Vec3 screen = tCamera->WorldToScreenPoint(worldPosition);
    std::vector<Node*> hits = GraphicRaycaster({screen.x, screen.y}, targetGraphic);
    if (hits.empty()) return nullptr;
    grahicList = std::move(hits);
    return &grahicList;
}

}  // namespace cove

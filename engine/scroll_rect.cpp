#include "engine/scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/engine.h"
#include "engine/ui.h"

namespace cove {

COVE_REGISTER_COMPONENT(ScrollRect) {
    type.Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate);
}

namespace {

// Maps a point of a node's own space into an ancestor's: origin + p * scale.
struct Placement {
    Vec2 origin;
    Vec2 scale{1, 1};
};

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

std::optional<Placement> PlacementIn(const Node& node, const Node& ancestor) {
    if (&node == &ancestor) return Placement{};
    const Node* parent = node.parent();
    auto* rt = node.GetComponent<RectTransform>();
    auto* parentRect = parent ? parent->GetComponent<RectTransform>() : nullptr;
    if (!rt || !parentRect) return std::nullopt;
    auto up = PlacementIn(*parent, ancestor);
    if (!up) return std::nullopt;
    Rect pr = parentRect->rect();
    Vec2 pivotPos{
        pr.x + pr.width * Lerp(rt->anchorMin.x, rt->anchorMax.x, rt->pivot.x) + rt->anchoredPosition.x,
        pr.y + pr.height * Lerp(rt->anchorMin.y, rt->anchorMax.y, rt->pivot.y) + rt->anchoredPosition.y};
    Vec3 s = node.localScale();
    return Placement{{up->origin.x + pivotPos.x * up->scale.x, up->origin.y + pivotPos.y * up->scale.y},
                     {up->scale.x * s.x, up->scale.y * s.y}};
}

float Min(const Rect& r, int axis) {
    return axis == 0 ? r.x : r.y;
}
float Size(const Rect& r, int axis) {
    return axis == 0 ? r.width : r.height;
}
float& At(Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// Below this the content counts as exactly as long as the viewport.
constexpr float kNoScroll = 1e-3f;

// How far content dragged `over` past its bounds shows: one to one at first,
// then ever stiffer, never more than half the viewport.
float RubberBand(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    float half = viewSize / 2;
    return std::copysign(half * (1 - std::exp(-std::fabs(over) / half)), over);
}

}  // namespace

RectTransform* ScrollRect::View() const {
    if (RectTransform* v = viewport.Get()) return v;
    return GetComponent<RectTransform>();
}

Rect ScrollRect::ViewBounds() const {
    RectTransform* view = View();
    return view ? view->rect() : Rect{};
}

Rect ScrollRect::ContentBounds() const {
    RectTransform* c = content.Get();
    RectTransform* view = View();
    if (!c || !view) return {};
    auto place = PlacementIn(*c->node(), *view->node());
    if (!place) return {};
    Rect r = c->rect();
    return {place->origin.x + r.x * place->scale.x, place->origin.y + r.y * place->scale.y,
            r.width * place->scale.x, r.height * place->scale.y};
}

void ScrollRect::MoveContent(Vec2 delta) {
    RectTransform* c = content.Get();
    RectTransform* view = View();
    if (!c || !view || (delta.x == 0 && delta.y == 0)) return;
    Node* parent = c->node()->parent();
    auto place = parent ? PlacementIn(*parent, *view->node()) : std::nullopt;
    Vec2 scale = place ? place->scale : Vec2{1, 1};
    if (scale.x != 0) c->anchoredPosition.x += delta.x / scale.x;
    if (scale.y != 0) c->anchoredPosition.y += delta.y / scale.y;
}

float ScrollRect::NormalizedPosition(int axis) const {
    Rect c = ContentBounds(), v = ViewBounds();
    float hidden = Size(c, axis) - Size(v, axis);
    if (hidden <= kNoScroll) return axis == 0 ? 0.0f : 1.0f;
    return (Min(v, axis) - Min(c, axis)) / hidden;
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    if (!std::isfinite(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    Rect c = ContentBounds(), v = ViewBounds();
    float hidden = Size(c, axis) - Size(v, axis);
    float targetMin;
    if (hidden <= kNoScroll)
        targetMin = axis == 0 ? Min(v, 0) : Min(v, 1) + Size(v, 1) - Size(c, 1);
    else
        targetMin = Min(v, axis) - value * hidden;
    Vec2 delta;
    At(delta, axis) = targetMin - Min(c, axis);
    MoveContent(delta);
}

Vec2 ScrollRect::OffsetFor(Vec2 delta) const {
    Vec2 offset;
    if (movementType == Unrestricted) return offset;
    Rect c = ContentBounds(), v = ViewBounds();
    for (int axis = 0; axis < 2; ++axis) {
        if (!AxisEnabled(axis)) continue;
        float cMin = Min(c, axis) + At(delta, axis), cMax = cMin + Size(c, axis);
        float vMin = Min(v, axis), vMax = vMin + Size(v, axis);
        float& o = At(offset, axis);
        if (Size(c, axis) <= Size(v, axis))
            o = axis == 0 ? vMin - cMin : vMax - cMax;  // short content sits at its start
        else if (cMin > vMin)
            o = vMin - cMin;
        else if (cMax < vMax)
            o = vMax - cMax;
    }
    return offset;
}

std::optional<Vec2> ScrollRect::ScreenToView(Vec2 screen) const {
    RectTransform* view = View();
    Engine* engine = node()->engine();
    if (!view || !engine) return std::nullopt;
    Rect sr = engine->Events().ScreenRect(*view->node());
    if (sr.width <= 0 || sr.height <= 0) return std::nullopt;
    Rect vr = view->rect();
    return Vec2{vr.x + (screen.x - sr.x) * vr.width / sr.width,
                vr.y + (screen.y - sr.y) * vr.height / sr.height};
}

void ScrollRect::OnBeginDrag(const PointerEvent& e) {
    if (!IsActiveAndEnabled() || !content.Get()) return;
    auto at = ScreenToView(e.position);
    if (!at) return;
    velocity_ = {};
    dragging_ = true;
    pointerStart_ = *at;
    contentAtDragStart_ = ContentBounds();
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    if (!dragging_ || !IsActiveAndEnabled()) return;
    auto at = ScreenToView(e.position);
    if (!at) return;
    Rect now = ContentBounds();
    Vec2 move;
    for (int axis = 0; axis < 2; ++axis)
        if (AxisEnabled(axis))
            At(move, axis) =
                Min(contentAtDragStart_, axis) + (At(*at, axis) - At(pointerStart_, axis)) - Min(now, axis);
    Vec2 offset = OffsetFor(move);
    Rect v = ViewBounds();
    for (int axis = 0; axis < 2; ++axis) {
        float o = At(offset, axis);
        if (o == 0) continue;
        if (movementType == Elastic)
            At(move, axis) += o - RubberBand(o, Size(v, axis));
        else if (movementType == Clamped)
            At(move, axis) += o;
    }
    MoveContent(move);
}

void ScrollRect::OnEndDrag(const PointerEvent&) {
    dragging_ = false;
}

void ScrollRect::Glide(int axis, float dt, float offset, float& move) {
    float& v = At(velocity_, axis);
    if (!AxisEnabled(axis)) {
        v = 0;
        return;
    }
    if (movementType == Elastic && offset != 0) {
        // A critically damped spring towards the bounds, integrated exactly,
        // so that the way back does not depend on the frame rate.
        float omega = 6 / std::max(elasticity, 0.001f);
        float x = -offset;
        float decay = std::exp(-omega * dt);
        float shared = (v + omega * x) * dt;
        float xNext = (x + shared) * decay;
        float vNext = (v - omega * shared) * decay;
        if (std::fabs(xNext) < 0.01f && std::fabs(vNext) < 1) xNext = 0, vNext = 0;
        move = xNext - x;
        v = vNext;
        return;
    }
    if (!inertia || v == 0) {
        v = 0;
        return;
    }
    float rate = std::clamp(decelerationRate, 0.0f, 1.0f);
    if (rate <= 0) {
        v = 0;
        return;
    }
    if (rate >= 1) {
        move = v * dt;
        return;
    }
    // The speed falls to `rate` of itself each second; the distance is its integral.
    float k = std::log(rate);
    float vNext = v * std::pow(rate, dt);
    move = (vNext - v) / k;
    v = std::fabs(vNext) < 1 ? 0 : vNext;
}

void ScrollRect::RememberState() {
    lastContent_ = ContentBounds();
    lastView_ = ViewBounds();
}

void ScrollRect::OnEnable() {
    RememberState();
    lastContentMin_ = {lastContent_.x, lastContent_.y};
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {};
}

void ScrollRect::LateUpdate() {
    if (!content.Get()) return;
    Engine* engine = node()->engine();
    float dt = engine ? static_cast<float>(engine->Time().unscaledDeltaTime) : 0;
    Vec2 offset = OffsetFor({});
    if (!dragging_ && dt > 0 && (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0)) {
        Vec2 move;
        for (int axis = 0; axis < 2; ++axis) Glide(axis, dt, At(offset, axis), At(move, axis));
        if (movementType == Clamped) {
            Vec2 back = OffsetFor(move);
            for (int axis = 0; axis < 2; ++axis)
                if (At(back, axis) != 0) At(move, axis) += At(back, axis), At(velocity_, axis) = 0;
        }
        MoveContent(move);
    }
    Rect c = ContentBounds();
    Vec2 contentMin{c.x, c.y};
    if (dragging_ && inertia && dt > 0) {
        Vec2 measured = (contentMin - lastContentMin_) * (1 / dt);
        float blend = std::min(1.0f, dt * 10);
        velocity_ = velocity_ + (measured - velocity_) * blend;
    }
    lastContentMin_ = contentMin;
    if (c == lastContent_ && ViewBounds() == lastView_) return;
    RememberState();
    onValueChanged.Invoke(normalizedPosition());
}

}  // namespace cove

#include "engine/event_system.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/engine.h"
#include "engine/touch_input.h"
#include "engine/ui.h"
#include "platform/services.h"

namespace cove {

namespace {

// Maps a node's local UI point to its root canvas's space: origin + p * scale.
struct Frame {
    Vec2 origin;
    Vec2 scale{1, 1};
};

bool HasCanvasAbove(const Node* node) {
    for (const Node* n = node; n; n = n->parent())
        if (n->GetComponent<Canvas>()) return true;
    return false;
}

const Node* RootCanvasOf(const Node* node) {
    const Node* found = nullptr;
    for (const Node* n = node; n; n = n->parent())
        if (n->GetComponent<Canvas>()) found = n;
    return found;
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

std::optional<Frame> FrameOf(const Node& node) {
    auto* rt = node.GetComponent<RectTransform>();
    if (!rt) return std::nullopt;
    const Node* parent = node.parent();
    if (node.GetComponent<Canvas>() && !HasCanvasAbove(parent)) return Frame{};
    if (!parent) return std::nullopt;
    auto parentFrame = FrameOf(*parent);
    if (!parentFrame) return std::nullopt;
    Rect pr = parent->GetComponent<RectTransform>()->rect();
    Vec2 ref{pr.x + pr.width * Lerp(rt->anchorMin.x, rt->anchorMax.x, rt->pivot.x),
             pr.y + pr.height * Lerp(rt->anchorMin.y, rt->anchorMax.y, rt->pivot.y)};
    Vec2 pivotPos = ref + rt->anchoredPosition;
    Vec3 s = node.localScale();
    return Frame{{parentFrame->origin.x + pivotPos.x * parentFrame->scale.x,
                  parentFrame->origin.y + pivotPos.y * parentFrame->scale.y},
                 {parentFrame->scale.x * s.x, parentFrame->scale.y * s.y}};
}

Rect Normalized(Rect r) {
    if (r.width < 0) r.x += r.width, r.width = -r.width;
    if (r.height < 0) r.y += r.height, r.height = -r.height;
    return r;
}

bool Contains(Rect r, Vec2 p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

bool TakesHits(const Node& node) {
    bool graphic = false;
    for (auto* g : node.GetComponents<Graphic>()) graphic = graphic || (g->enabled() && g->raycastTarget);
    if (!graphic || !node.activeInHierarchy()) return false;
    for (const Node* n = &node; n; n = n->parent()) {
        auto* group = n->GetComponent<CanvasGroup>();
        if (!group || !group->enabled()) continue;
        if (!group->blocksRaycasts) return false;
        if (group->ignoreParentGroups) break;
    }
    return true;
}

// Whether the node's canvas shows on the screen (one a camera draws into a
// texture does not, so its nodes take no touches there).
bool OnScreen(const Node& node) {
    const Node* canvasNode = RootCanvasOf(&node);
    auto* canvas = canvasNode ? canvasNode->GetComponent<Canvas>() : nullptr;
    return !canvas || !canvas->TargetCamera();
}

int SortingOrderOf(const Node& node) {
    for (const Node* n = &node; n; n = n->parent())
        if (auto* canvas = n->GetComponent<Canvas>();
            canvas && (canvas->overrideSorting || !HasCanvasAbove(n->parent())))
            return canvas->sortingOrder;
    return 0;
}

template <typename Handler>
std::pair<Node*, Handler*> FindHandler(Node* start) {
    for (Node* n = start; n; n = n->parent())
        for (Component* c : n->AllComponents())
            if (auto* h = dynamic_cast<Handler*>(c); h && c->IsActiveAndEnabled()) return {n, h};
    return {nullptr, nullptr};
}

// Every enabled handler on the first node up from `start` that has one: a
// drag reaches all the drag handlers of that node (a scroll container and a
// pager on it, say), in their attached order. Held by reference, so that a
// handler that destroys another one does not leave it to be called.
std::vector<Ref<Component>> FindHandlers(Node* start) {
    auto [node, first] = FindHandler<DragHandler>(start);
    std::vector<Ref<Component>> out;
    if (!node) return out;
    for (Component* c : node->AllComponents())
        if (dynamic_cast<DragHandler*>(c) && c->IsActiveAndEnabled()) out.emplace_back(c);
    return out;
}

template <typename Call>
void ForEachDragHandler(const std::vector<Ref<Component>>& handlers, Call call) {
    for (const Ref<Component>& ref : handlers)
        if (Component* c = ref.Get(); c && c->IsActiveAndEnabled()) call(*dynamic_cast<DragHandler*>(c));
}

}  // namespace

Rect EventSystem::ScreenRect(const Node& node) const {
    auto frame = FrameOf(node);
    const Node* canvasNode = RootCanvasOf(&node);
    if (!frame || !canvasNode) return {};
    auto* canvas = canvasNode->GetComponent<Canvas>();
    Rect canvasRect = canvasNode->GetComponent<RectTransform>()->rect();
    Vec2 pixels = canvas->PixelSize();
    if (canvasRect.width <= 0 || canvasRect.height <= 0) return {};
    float kx = pixels.x / canvasRect.width, ky = pixels.y / canvasRect.height;
    Rect own = node.GetComponent<RectTransform>()->rect();
    Rect inCanvas =
        Normalized({frame->origin.x + own.x * frame->scale.x, frame->origin.y + own.y * frame->scale.y,
                    own.width * frame->scale.x, own.height * frame->scale.y});
    return {(inCanvas.x - canvasRect.x) * kx, (inCanvas.y - canvasRect.y) * ky, inCanvas.width * kx,
            inCanvas.height * ky};
}

std::optional<Vec2> EventSystem::ScreenCentre(const Node& node) const {
    Rect r = ScreenRect(node);
    if (r.width <= 0 && r.height <= 0) return std::nullopt;
    return Vec2{r.x + r.width / 2, r.y + r.height / 2};
}

void EventSystem::Click(int pointerId, Vec2 screenPoint) {
    PointerDown(pointerId, screenPoint);
    PointerUp(pointerId, screenPoint);
}

std::optional<Vec2> EventSystem::ClickNode(int pointerId, const Node& node) {
    auto centre = ScreenCentre(node);
    if (centre) Click(pointerId, *centre);
    return centre;
}

std::vector<Node*> EventSystem::RaycastAll(Vec2 screenPoint) const {
    struct Hit {
        int order;
        size_t sequence;
        Node* node;
    };
    std::vector<Hit> hits;
    size_t sequence = 0;
    std::vector<Node*> stack;
    for (auto it = engine_.Roots().rbegin(); it != engine_.Roots().rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!n->activeSelf() || n->PendingDestroy()) continue;
        ++sequence;
        bool inside = TakesHits(*n) && OnScreen(*n) && Contains(ScreenRect(*n), screenPoint) &&
                      PassesFilters(*n, screenPoint);
        if (inside) hits.push_back({SortingOrderOf(*n), sequence, n});
        for (auto c = n->Children().rbegin(); c != n->Children().rend(); ++c) stack.push_back(c->get());
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.order != b.order ? a.order > b.order : a.sequence > b.sequence;
    });
    std::vector<Node*> out;
    for (auto& h : hits) out.push_back(h.node);
    return out;
}

bool EventSystem::PassesFilters(const Node& node, Vec2 screenPoint) const {
    for (const Node* m = &node; m; m = m->parent())
        for (Component* c : m->AllComponents())
            if (auto* filter = dynamic_cast<RaycastFilter*>(c);
                filter && c->IsActiveAndEnabled() && !filter->IsRaycastLocationValid(screenPoint, *this))
                return false;
    return true;
}

PointerEvent EventSystem::FreshPointerData(Vec2 screenPoint) {
    PointerEvent e;
    e.pointerId = kNoPointer;
    e.position = screenPoint;
    e.pressPosition = screenPoint;
    return e;
}

namespace {
template <typename Handler, typename Send>
bool ExecuteOn(Node& node, Send send) {
    // Held by reference: a handler may destroy the ones after it.
    std::vector<Ref<Component>> handlers;
    for (Component* c : node.AllComponents())
        if (dynamic_cast<Handler*>(c) && c->IsActiveAndEnabled()) handlers.emplace_back(c);
    for (const Ref<Component>& ref : handlers)
        if (Component* c = ref.Get(); c && c->IsActiveAndEnabled()) send(*dynamic_cast<Handler*>(c));
    return !handlers.empty();
}
}  // namespace

bool EventSystem::Execute(Node& node, ExecuteEvent kind, const PointerEvent& data) {
    switch (kind) {
        case ExecuteEvent::PointerDown:
            return ExecuteOn<PointerDownHandler>(node, [&](PointerDownHandler& h) { h.OnPointerDown(data); });
        case ExecuteEvent::PointerUp:
            return ExecuteOn<PointerUpHandler>(node, [&](PointerUpHandler& h) { h.OnPointerUp(data); });
        case ExecuteEvent::Submit:
            return ExecuteOn<SubmitHandler>(node, [&](SubmitHandler& h) { h.OnSubmit(data); });
        case ExecuteEvent::PointerClick:
            return ExecuteOn<PointerClickHandler>(node,
                                                  [&](PointerClickHandler& h) { h.OnPointerClick(data); });
    }
    return false;
}

Node* EventSystem::Topmost(Vec2 screenPoint) const {
    auto hits = RaycastAll(screenPoint);
    return hits.empty() ? nullptr : hits.front();
}

bool EventSystem::IsPressed(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.down;
}

bool EventSystem::IsPointerOverUI(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.event.hovered.Alive();
}

void EventSystem::UpdateHover(Pointer& p, Node* hit) {
    Node* previous = p.event.hovered.Get();
    if (previous == hit) return;
    // Exit what the pointer left, enter what it reached (each up its ancestors once).
    for (Node* n = previous; n && !(hit && hit->IsChildOf(n)); n = n->parent())
        for (Component* c : n->AllComponents())
            if (auto* h = dynamic_cast<PointerExitHandler*>(c); h && c->IsActiveAndEnabled())
                h->OnPointerExit(p.event);
    p.event.hovered = hit;
    for (Node* n = hit; n && !(previous && previous->IsChildOf(n)); n = n->parent())
        for (Component* c : n->AllComponents())
            if (auto* h = dynamic_cast<PointerEnterHandler*>(c); h && c->IsActiveAndEnabled())
                h->OnPointerEnter(p.event);
}

void EventSystem::Dispatch(std::function<void()> send) {
    queued_.push_back(std::move(send));
    if (dispatching_) return;
    dispatching_ = true;
    // A handler's exception leaves the event system usable.
    struct Reset {
        EventSystem& events;
        ~Reset() {
            events.dispatching_ = false;
            events.queued_.clear();
        }
    } reset{*this};
    while (!queued_.empty()) {
        std::function<void()> next = std::move(queued_.front());
        queued_.pop_front();
        next();
    }
}

void EventSystem::PointerDown(int pointerId, Vec2 screenPoint) {
    Dispatch([this, pointerId, screenPoint] { SendDown(pointerId, screenPoint); });
}

void EventSystem::PointerMove(int pointerId, Vec2 screenPoint) {
    Dispatch([this, pointerId, screenPoint] { SendMove(pointerId, screenPoint); });
}

void EventSystem::PointerUp(int pointerId, Vec2 screenPoint) {
    Dispatch([this, pointerId, screenPoint] { SendUp(pointerId, screenPoint); });
}

void EventSystem::SendDown(int pointerId, Vec2 screenPoint) {
    Pointer& p = pointers_[pointerId];
    p.event.pointerId = pointerId;
    p.event.delta = screenPoint - p.event.position;
    p.event.position = screenPoint;
    p.event.pressPosition = screenPoint;
    p.event.dragging = false;
    p.down = true;
    engine_.Touches().Press(pointerId, screenPoint);
    Node* hit = Topmost(screenPoint);
    UpdateHover(p, hit);
    auto [downNode, down] = FindHandler<PointerDownHandler>(hit);
    auto [clickNode, click] = FindHandler<PointerClickHandler>(hit);
    auto [dragNode, drag] = FindHandler<DragHandler>(hit);
    p.event.pressed = downNode ? downNode : clickNode;
    p.clickTarget = clickNode;
    p.dragTarget = dragNode;
    if (down) down->OnPointerDown(p.event);
}

void EventSystem::SendMove(int pointerId, Vec2 screenPoint) {
    Pointer& p = pointers_[pointerId];
    p.event.pointerId = pointerId;
    p.event.delta = screenPoint - p.event.position;
    p.event.position = screenPoint;
    if (p.down) engine_.Touches().Move(pointerId, screenPoint);
    UpdateHover(p, Topmost(screenPoint));
    Node* dragNode = p.dragTarget.Get();
    if (!dragNode) return;
    auto drags = FindHandlers(dragNode);
    if (drags.empty()) return;
    if (!p.event.dragging) {
        Vec2 moved = screenPoint - p.event.pressPosition;
        if (std::hypot(moved.x, moved.y) < dragThreshold) return;
        p.event.dragging = true;
        ForEachDragHandler(drags, [&p](DragHandler& d) { d.OnBeginDrag(p.event); });
    }
    ForEachDragHandler(drags, [&p](DragHandler& d) { d.OnDrag(p.event); });
}

void EventSystem::SendUp(int pointerId, Vec2 screenPoint) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    Pointer& p = it->second;
    p.event.delta = screenPoint - p.event.position;
    p.event.position = screenPoint;
    engine_.Touches().Release(pointerId, screenPoint);
    Node* hit = Topmost(screenPoint);
    if (Node* pressed = p.event.pressed.Get())
        if (auto [node, up] = FindHandler<PointerUpHandler>(pressed); up) up->OnPointerUp(p.event);
    auto [clickNode, click] = FindHandler<PointerClickHandler>(hit);
    if (click && clickNode == p.clickTarget.Get() && !p.event.dragging) {
        ++p.event.clickCount;
        click->OnPointerClick(p.event);
    }
    if (p.event.dragging)
        if (Node* dragNode = p.dragTarget.Get())
            ForEachDragHandler(FindHandlers(dragNode), [&p](DragHandler& d) { d.OnEndDrag(p.event); });
    // A touch that lifts leaves whatever it was over.
    UpdateHover(p, nullptr);
    pointers_.erase(pointerId);
}

EventSystem& Engine::Events() {
    if (!events_) events_ = {new EventSystem(*this), [](EventSystem* events) { delete events; }};
    return *events_;
}

}  // namespace cove

#pragma once
// UI hit testing and pointer events for the headless UI kit.
//
// Screen points are pixels from the bottom-left corner. A root canvas (a
// node with Canvas and RectTransform, no canvas above it) spans the screen; positions below it come from the
// rectangle layout alone (anchors, pivot, anchored position, size, and the nodes' local scale; node rotation
// is ignored). A node takes hits when it is active, has an enabled Graphic with raycastTarget, no CanvasGroup
// above it blocks raycasts, the point lies in its rectangle and every raycast filter on it and above it (a
// Mask: inside the mask's rectangle) lets it through. Canvases with a
// higher sorting order lie on top; within a canvas, later nodes in depth-first order lie on top of earlier
// ones.
//
// Pointer events go to the first component on the hit node or its
// ancestors that takes that kind of event, so a handler on a panel serves
// the plain images inside it: a press goes to a down handler, the release to
// the same node, a click when the release lands on the node that took the
// press's click handler. A drag goes to every drag handler of the first node
// that has one.
//
// A handler may send pointer events itself (a script taps the next button
// from inside a click): they are sent once the event being handled is done,
// in the order they were asked for.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace cove {

class Engine;
class Node;
class RectTransform;

struct PointerEvent {
    int pointerId = 0;
    Vec2 position;       // screen pixels
    Vec2 pressPosition;  // where the press began
    Vec2 delta;          // since the previous event of this pointer
    int clickCount = 0;
    Ref<Node> pressed;  // the node that took the press
    Ref<Node> hovered;  // the topmost hit under the pointer
    bool dragging = false;
};

class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEvent& e) = 0;
};
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEvent& e) = 0;
};
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEvent& e) = 0;
};
class PointerEnterHandler {
public:
    virtual ~PointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEvent& e) = 0;
};
class PointerExitHandler {
public:
    virtual ~PointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEvent& e) = 0;
};
class SubmitHandler {
public:
    virtual ~SubmitHandler() = default;
    virtual void OnSubmit(const PointerEvent& e) = 0;
};
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnBeginDrag(const PointerEvent& e) {}
    virtual void OnDrag(const PointerEvent& e) = 0;
    virtual void OnEndDrag(const PointerEvent& e) {}
};

// A component that narrows where the graphics of its node and of the nodes
// below it take hits: a point is a hit only where every active and enabled
// filter on the hit node and its ancestors says it is valid. A Mask is one
// (only inside its rectangle); a mask with a hole may say the opposite.
class EventSystem;
class RaycastFilter {
public:
    virtual ~RaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vec2 screenPoint, const EventSystem& events) const = 0;
};

// The kinds of event that can be sent to one given node (Execute).
enum class ExecuteEvent : int { PointerDown, PointerUp, Submit, PointerClick };

class EventSystem {
public:
    explicit EventSystem(Engine& engine) : engine_(engine) {}

    // Every node under the screen point that takes hits, topmost first.
    std::vector<Node*> RaycastAll(Vec2 screenPoint) const;
    // Whether a pointer (by id) is over a node that takes hits.
    bool IsPointerOverUI(int pointerId) const;

    // The node's rectangle in screen pixels (rotation ignored); the zero
    // rectangle for nodes without a RectTransform under a Canvas.
    Rect ScreenRect(const Node& node) const;

    // The centre of the node's screen rectangle, where a press "on the node"
    // lands; none when the node has no rectangle on a canvas.
    std::optional<Vec2> ScreenCentre(const Node& node) const;

    void PointerDown(int pointerId, Vec2 screenPoint);
    void PointerMove(int pointerId, Vec2 screenPoint);
    void PointerUp(int pointerId, Vec2 screenPoint);
    // A tap: down and up at the point.
    void Click(int pointerId, Vec2 screenPoint);
    // A tap at the node's centre, through hit testing (so whatever covers
    // the node takes it); the point, or none (nothing sent) when the node
    // has no rectangle on a canvas.
    std::optional<Vec2> ClickNode(int pointerId, const Node& node);
    // Whether the pointer is pressed.
    bool IsPressed(int pointerId) const;

    // Sends one event straight to the node, without hit testing or walking
    // up to its ancestors: every active and enabled handler of that kind on
    // the node gets it, now (also from inside a handler). True when the node
    // had such a handler.
    bool Execute(Node& node, ExecuteEvent kind, const PointerEvent& data);
    // Pointer data for an event that no pointer caused (a simulated tap).
    static PointerEvent FreshPointerData(Vec2 screenPoint = {});
    static constexpr int kNoPointer = -1;

    // Pixels a pressed pointer moves before a drag begins.
    float dragThreshold = 10;

private:
    struct Pointer {
        PointerEvent event;
        Ref<Node> clickTarget;
        Ref<Node> dragTarget;
        bool down = false;  // a pointer that only moved (hovers) is not pressed
    };

    Node* Topmost(Vec2 screenPoint) const;
    bool PassesFilters(const Node& node, Vec2 screenPoint) const;
    void UpdateHover(Pointer& p, Node* hit);
    // Runs `send` now, or after the event being handled when called from a handler.
    void Dispatch(std::function<void()> send);
    void SendDown(int pointerId, Vec2 screenPoint);
    void SendMove(int pointerId, Vec2 screenPoint);
    void SendUp(int pointerId, Vec2 screenPoint);

    Engine& engine_;
    std::map<int, Pointer> pointers_;
    std::deque<std::function<void()>> queued_;
    bool dispatching_ = false;
};

}  // namespace cove

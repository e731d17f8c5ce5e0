#pragma once
// The scroll container of the headless UI kit: a viewport (a rectangle,
// usually with a Mask) and a content rectangle below it that moves.
//
// A drag moves the content with the pointer along the enabled axes. When it
// ends, the content keeps its speed and slows down by `decelerationRate`
// per second (inertia); content dragged past its bounds stretches against a
// rubber band (Elastic) and springs back when let go, within about
// `elasticity` seconds, or stops at the bounds (Clamped). Content shorter
// than the viewport sits at its start: the top, or the left edge.
//
// The normalised position along each axis runs from 0 to 1 over the
// scrollable length (content minus viewport): 0 is the left edge across,
// 1 the top down. With nothing to scroll it is 0 across and 1 down (the
// start), never a division by zero. onValueChanged carries the pair after
// every frame in which the content or the viewport moved or changed size.
//
// Pointer drags reach it through the event system. Widgets that take the
// drag themselves (a draggable cell inside the list, say) forward it to the
// container's OnBeginDrag / OnDrag / OnEndDrag so that the list still
// scrolls.
#include <optional>

#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/ui_event.h"

namespace cove {

class RectTransform;

class ScrollRect : public Component, public DragHandler {
    COVE_COMPONENT(ScrollRect)
public:
    enum MovementType : int { Unrestricted, Elastic, Clamped };

    Ref<RectTransform> content;
    // The visible window; none: the scroll container's own rectangle.
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    int movementType = Elastic;
    // Seconds the content takes, roughly, to spring back into its bounds.
    float elasticity = 0.1f;
    bool inertia = true;
    // The share of its speed the content keeps after one second.
    float decelerationRate = 0.135f;
    UIEvent<Vec2> onValueChanged;

    // Content units per second, in the viewport's space.
    Vec2 velocity() const { return velocity_; }
    void SetVelocity(Vec2 v) { velocity_ = v; }
    // Ends any inertial or elastic movement where the content is.
    void StopMovement() { velocity_ = {}; }
    bool Dragging() const { return dragging_; }

    Vec2 normalizedPosition() const { return {NormalizedPosition(0), NormalizedPosition(1)}; }
    float horizontalNormalizedPosition() const { return NormalizedPosition(0); }
    float verticalNormalizedPosition() const { return NormalizedPosition(1); }
    // Moves the content so that the position along the axis is `value`,
    // clamped to [0, 1]; content shorter than the viewport goes to its start.
    void SetNormalizedPosition(float value, int axis);
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    void SetNormalizedPosition(Vec2 value) {
        SetNormalizedPosition(value.x, 0);
        SetNormalizedPosition(value.y, 1);
    }

    // The content's and the viewport's rectangles in the viewport's space.
    Rect ContentBounds() const;
    Rect ViewBounds() const;

    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    RectTransform* View() const;
    float NormalizedPosition(int axis) const;
    bool AxisEnabled(int axis) const { return axis == 0 ? horizontal : vertical; }
    // The shift along each axis that would bring the content, moved by
    // `delta`, back inside its bounds.
    Vec2 OffsetFor(Vec2 delta) const;
    // Moves the content by `delta` in the viewport's space.
    void MoveContent(Vec2 delta);
    std::optional<Vec2> ScreenToView(Vec2 screen) const;
    void Glide(int axis, float dt, float offset, float& move);
    void RememberState();

    Vec2 velocity_;
    bool dragging_ = false;
    Vec2 pointerStart_;
    Rect contentAtDragStart_;
    Rect lastContent_;
    Rect lastView_;
    Vec2 lastContentMin_;
};

}  // namespace cove

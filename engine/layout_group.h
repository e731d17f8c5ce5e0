#pragma once
// Stacking layouts of the headless UI kit. A vertical or horizontal layout
// group places the active children of its node one after another along its
// axis, in sibling order, inside its padding and with `spacing` between
// neighbours. Children that are inactive, have no rectangle or whose layout
// element says ignoreLayout take no room.
//
// Along the axis a controlled child gets its preferred length (from its
// LayoutElement, or from a layout group on the child, which asks its own
// children), shrunk towards its minimum when the space is short and grown
// by its flexible share (all children alike with childForceExpand) when
// there is space to spare. Across the axis a controlled child gets its
// preferred size, or the whole inner size when it expands. What is left over
// is placed by childAlignment. Children that are not controlled keep their
// size and are only moved.
//
// Groups are rebuilt at the end of every frame in which they are enabled,
// after everything that moves them has run (Engine::AtEndOfFrame), outer
// groups before the groups below them. LayoutRebuilder lays out a tree at
// once for code that needs the positions in the same call.
#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class RectTransform;

// Inner margins of a layout group.
struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(RectOffset a, RectOffset b) = default;
};

class LayoutGroup : public Component {
    COVE_COMPONENT(LayoutGroup)
public:
    // Where children that do not fill the group sit (the order of a text's
    // alignment: upper row first, left to right).
    enum Alignment : int {
        UpperLeft,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight
    };

    RectOffset padding;
    float spacing = 0;
    int childAlignment = UpperLeft;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;

    // The axis children are stacked along: 0 horizontal, 1 vertical.
    virtual int StackAxis() const = 0;

    // What the group asks of its own parent along an axis: padding plus the
    // children's sizes (summed along the stacking axis with the spacing,
    // the largest one across it).
    float MinSize(int axis) const;
    float PreferredSize(int axis) const;

    // Places the children now (this group only; LayoutRebuilder does trees).
    void SetLayout();

protected:
    void OnEnable() override;
    void LateUpdate() override;

private:
    friend class LayoutRebuilder;
    float TotalSize(int axis, bool preferred) const;
    void LayoutAlong(int axis);
    void LayoutAcross(int axis);

    bool rebuildScheduled_ = false;
};

class VerticalLayoutGroup : public LayoutGroup {
    COVE_COMPONENT(VerticalLayoutGroup)
public:
    int StackAxis() const override { return 1; }
};

class HorizontalLayoutGroup : public LayoutGroup {
    COVE_COMPONENT(HorizontalLayoutGroup)
public:
    int StackAxis() const override { return 0; }
};

// Sizes of one layout child along an axis, as its layout group sees them.
struct LayoutSizes {
    float min = 0;
    float preferred = 0;
    float flexible = 0;
};

class LayoutUtility {
public:
    // From an enabled LayoutElement (values it leaves unset fall back to a
    // layout group on the node, then to 0); the preferred size is at least
    // the minimum.
    static LayoutSizes Sizes(const RectTransform& rect, int axis);
    static float GetMinSize(const RectTransform& rect, int axis) { return Sizes(rect, axis).min; }
    static float GetPreferredSize(const RectTransform& rect, int axis) { return Sizes(rect, axis).preferred; }
    // Whether a layout group places and counts the node: active, with a
    // rectangle, not marked ignoreLayout.
    static bool TakesPart(const Node& node);
};

class LayoutRebuilder {
public:
    // Lays out every enabled layout group on the rectangle's node and below
    // it, outer groups first, now.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    // Asks for the group's tree to be laid out at the end of this frame.
    static void MarkForRebuild(LayoutGroup* group);
    // Whether the group waits for that.
    static bool Pending(const LayoutGroup* group);
};

// Registers the scrolling part of the UI kit: stacking layouts, layout
// elements and the scroll container.
void RegisterScrollingUiComponents();

}  // namespace cove

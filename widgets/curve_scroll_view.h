#pragma once
// A vertical picker whose items run along a parabola: the item on the
// viewport's centre line is selected and stands rightmost at full size;
// the others bend away to the left and (with isScale) shrink with their
// distance from it. A drag's end snaps to the selected item 0.1 s later
// (the container's inertia runs meanwhile); a click on an item's button
// scrolls that item to the centre. Items are made once, at the first frame,
// from itemGoRes under the scroll container's content, named "1" ..
// maxCount; scripts fill each through UpdateCurveItem (0-based index) and
// hear the item number (1-based) of every finished move through
// SelectCurveItem.
//
// Settled here: the first move goes to item 10, or to the last item when
// there are fewer; a move to a number outside 1 .. maxCount is refused
// with a warning and changes nothing; a parabolaP of 0 keeps the items in
// a straight column; with a spacing of 0 or less the nearest item is
// selected and nothing shrinks; a move whose tween was killed elsewhere no
// longer blocks later moves.
#include <functional>
#include <memory>

#include "base/task.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/ui_event.h"

namespace cove {

class Node;
class RectTransform;
class ScrollRect;
class Tween;

enum class MoveItemType : int { InitMove = 0, ScrollMove = 1, ClickMove = 2 };

class CurveScrollView : public Component, public DragHandler {
    COVE_COMPONENT(CurveScrollView)
public:
    Ref<Node> itemGoRes;
    Ref<RectTransform> selectTrans;
    Ref<ScrollRect> scrollRect;
    int spacing = 0;
    float parabolaP = 0;
    bool isScale = false;
    int maxCount = 10;

    Ref<Node> nowItem;
    bool isScrollAnim = false;
    float itemHeight = 0;
    float startY = 0;
    Vec2 originPos;
    Rect scrollViewRect;
    std::function<void(int index, Node* item)> UpdateCurveItem;
    std::function<void(int index)> SelectCurveItem;
    TaskScheduler::TaskId scrollEndCoroutine = 0;

    // Seconds a move of the type takes (0 for an unknown type).
    static float GetMoveTime(MoveItemType moveType);
    // Scrolls item number `index` (1-based) to the centre line.
    void MoveToTargetItem(int index, MoveItemType moveType);
    void InitCurveData();
    void UpdateItemAllPos(bool isInit);

    void OnBeginDrag(const PointerEvent&) override {}
    void OnDrag(const PointerEvent&) override {}
    void OnEndDrag(const PointerEvent& e) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    RectTransform* Content() const;
    Task SnapAfterDrag();
    void PlaceItem(Node& item, int i, float& best);

    std::shared_ptr<Tween> move_;
    uint64_t valueListener_ = 0;
};

}  // namespace cove

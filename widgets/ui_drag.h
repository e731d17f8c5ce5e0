#pragma once
// A button that can also be dragged, inside a scroll container or not.
// With m_ScrollRect set, the first movement decides whose drag it is:
// m_DistanceX across (from where the press began) claims it for the
// element, else m_DistanceY along hands it to the scroll container, which
// then gets the begin, every drag and the end. The horizontal test comes
// first, so with the default distances (-1) the element always claims it.
// Without a scroll container the element drags at once. The step that
// decides is a drag step too. Taps still work as on any button.
#include <functional>

#include "engine/event_system.h"
#include "engine/reflection.h"
#include "engine/ui.h"
#include "script/pointer_event_data.h"

namespace cove {

class ScrollRect;

class UIDrag : public Button, public DragHandler {
    COVE_COMPONENT(UIDrag)
public:
    // (pointer data, node under the pointer, x, y)
    using DragCallback = std::function<void(const PointerEventData&, Node*, float, float)>;
    static constexpr int kUndecided = -1, kOwnDrag = 1, kScrollDrag = 2;

    DragCallback m_BeginDrag;
    DragCallback m_OnDrag;
    DragCallback m_EndDrag;
    Ref<ScrollRect> m_ScrollRect;
    float m_DistanceX = -1;
    float m_DistanceY = -1;
    int m_DragState = 0;
    Vec2 m_FristTouchPos;  // spelled as scripts read it

    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;

private:
    static void Call(const DragCallback& f, const PointerEvent& e);
};

}  // namespace cove

/*
 * Routes one pointer drag either to the element's own callbacks or to the scroll container, with
 * m_DragState holding the choice from OnBeginDrag through OnDrag to OnEndDrag.
 */
#include "widgets/ui_drag.h"

#include <cmath>

#include "engine/scroll_rect.h"

namespace cove {

COVE_REGISTER_COMPONENT(UIDrag) {
    type.Base<Button>()
        .Field("m_ScrollRect", &UIDrag::m_ScrollRect)
        .Field("m_DistanceX", &UIDrag::m_DistanceX)
        .Field("m_DistanceY", &UIDrag::m_DistanceY);
}

void UIDrag::Call(const DragCallback& f, const PointerEvent& e) {
    if (f) f(ToPointerEventData(e), e.hovered.Get(), e.position.x, e.position.y);
}

void UIDrag::OnBeginDrag(const PointerEvent& e) {
    m_DragState = kUndecided;
    // Measured from the press, so that the movement that started the drag counts.
    m_FristTouchPos = e.pressPosition;
    if (!m_ScrollRect.Alive()) {
        m_DragState = kOwnDrag;
        Call(m_BeginDrag, e);
    }
}

void UIDrag::OnDrag(const PointerEvent& e) {
    if (m_DragState == kUndecided) {
        Vec2 moved = e.position - m_FristTouchPos;
        // With distances 30 and 10, a move of (12, 15) fails this test and goes to the scroll
        // container, while (30, 40) is the element's although it went further vertically.
        if (std::fabs(moved.x) >= m_DistanceX) {
            m_DragState = kOwnDrag;
            Call(m_BeginDrag, e);
        } else if (std::fabs(moved.y) >= m_DistanceY) {
            m_DragState = kScrollDrag;
            if (ScrollRect* scroll = m_ScrollRect.Get()) scroll->OnBeginDrag(e);
        }
    }
    // Not an else of the block above: the event that settles the owner must also reach it as a
    // drag, straight after its begin.
    if (m_DragState == kScrollDrag) {
        if (ScrollRect* scroll = m_ScrollRect.Get()) scroll->OnDrag(e);
    } else if (m_DragState == kOwnDrag) {
        Call(m_OnDrag, e);
    }
}

// A drag released while still undecided ends silently, so m_EndDrag never comes without an earlier
// begin.
void UIDrag::OnEndDrag(const PointerEvent& e) {
    if (m_DragState == kScrollDrag) {
        if (ScrollRect* scroll = m_ScrollRect.Get()) scroll->OnEndDrag(e);
    } else if (m_DragState == kOwnDrag) {
        Call(m_EndDrag, e);
    }
}

}  // namespace cove

#include "widgets/slider_rect.h"

namespace cove {

COVE_REGISTER_COMPONENT(SliderRect) {
    type.Base<ScrollRect>();
}

void SliderRect::OnBeginDrag(const PointerEvent& e) {
    ScrollRect::OnBeginDrag(e);
    onBeginDrag.Invoke(ToPointerEventData(e));
}

void SliderRect::OnDrag(const PointerEvent& e) {
    ScrollRect::OnDrag(e);
    onDrag.Invoke(ToPointerEventData(e));
}

void SliderRect::OnEndDrag(const PointerEvent& e) {
    ScrollRect::OnEndDrag(e);
    onEndDrag.Invoke(ToPointerEventData(e));
}

void SliderRect::OnDestroy() {
    onBeginDrag.RemoveAllListeners();
    onDrag.RemoveAllListeners();
    onEndDrag.RemoveAllListeners();
}

}  // namespace cove

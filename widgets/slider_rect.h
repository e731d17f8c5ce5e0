#pragma once
// A scroll container that also tells scripts about its drags: each drag
// event is first handled as by any scroll container, then raised with the
// pointer data. Its listeners go with it.
#include "engine/scroll_rect.h"
#include "script/pointer_event_data.h"

namespace cove {

class SliderRect : public ScrollRect {
    COVE_COMPONENT(SliderRect)
public:
    UIEvent<PointerEventData> onBeginDrag;
    UIEvent<PointerEventData> onDrag;
    UIEvent<PointerEventData> onEndDrag;

    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;

protected:
    void OnDestroy() override;
};

}  // namespace cove

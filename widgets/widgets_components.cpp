#include "widgets/widgets_components.h"

#include "engine/reflection.h"
#include "widgets/cc_table_view.h"
#include "widgets/cc_table_view_cell.h"
#include "widgets/cc_table_view_controller.h"
#include "widgets/curve_scroll_view.h"
#include "widgets/hole_mask.h"
#include "widgets/map_tiled.h"
#include "widgets/page_view.h"
#include "widgets/sea_renderer.h"
#include "widgets/slider_rect.h"
#include "widgets/touch_mono.h"
#include "widgets/ui_drag.h"
#include "widgets/ui_root.h"

namespace cove {

void RegisterWidgetsComponents() {
    RegisterComponentTypes<CCTableView, CCTableViewCell, CCTableViewController, CurveScrollView, HoleMask, MapTiled,
                           PageView, SeaRenderer, SliderRect, TouchMono, UIDrag, UICapture, UIRoot>();
}

}  // namespace cove

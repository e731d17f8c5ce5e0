/*
 * Hands the widget component types to the engine's reflection in a single call, which is why the
 * header of every listed widget is included here.
 */
#include "widgets/widgets_components.h"

#include "engine/reflection.h"
#include "widgets/auto_shadow.h"
#include "widgets/cc_table_view.h"
#include "widgets/cc_table_view_cell.h"
#include "widgets/cc_table_view_controller.h"
#include "widgets/circle_effect.h"
#include "widgets/color_text.h"
#include "widgets/curve_scroll_view.h"
#include "widgets/extend_image.h"
#include "widgets/hole_mask.h"
#include "widgets/map_tiled.h"
#include "widgets/my_scaler.h"
#include "widgets/page_view.h"
#include "widgets/sea_renderer.h"
#include "widgets/slider_rect.h"
#include "widgets/sorting_layer_mono.h"
#include "widgets/suit_screen.h"
#include "widgets/touch_mono.h"
#include "widgets/tutorial_block.h"
#include "widgets/ui_bg_scaler.h"
#include "widgets/ui_capture.h"
#include "widgets/ui_drag.h"
#include "widgets/ui_root.h"

namespace cove {

void RegisterWidgetsComponents() {
    // The list is kept by hand: a new widget component needs its include above and its name here.
    // ExtendImage is qualified because it lives in the nested namespace ExtendUI, unlike the
    // others.
    RegisterComponentTypes<AutoShadow, CCTableView, CCTableViewCell, CCTableViewController, CircleEffect, ColorText,
                           CurveScrollView, ExtendUI::ExtendImage, HoleMask, MapTiled, MyScaler, PageView, SeaRenderer, SliderRect,
                           SortingLayerMono, SuitScreen, TouchMono, TutorialBlock, UIBGScaler, UICapture, UIDrag, UIRoot>();
}

}  // namespace cove

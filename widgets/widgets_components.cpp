#include "widgets/widgets_components.h"

#include "engine/reflection.h"
#include "widgets/cc_table_view.h"
#include "widgets/cc_table_view_cell.h"
#include "widgets/cc_table_view_controller.h"
#include "widgets/page_view.h"
#include "widgets/ui_root.h"

namespace cove {

void RegisterWidgetsComponents() {
    RegisterComponentTypes<CCTableView, CCTableViewCell, CCTableViewController, PageView, UICapture, UIRoot>();
}

}  // namespace cove

/*
 * Registers the cell component with an empty field list, so its reuse identifier is not reflected.
 */
#include "widgets/cc_table_view_cell.h"

namespace cove {

COVE_REGISTER_COMPONENT(CCTableViewCell) {}

}  // namespace cove

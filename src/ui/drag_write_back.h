#pragma once

#include <optional>

#include "db/stored_value.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace pathwick {

// Puts `item` at `index` among the children of `parent` (the top level when
// null), keeping it open or closed as it was, and selects it alone.
void move_row_in_view(QTreeWidget& tree, QTreeWidgetItem* item, QTreeWidgetItem* parent, int index);

// What a drag writes back: the dragged path's membership points to the group.
struct MembershipWriteBack {
    SqlValue file_path;
    SqlValue group_name;
};

// The write-back for a row dragged under `parent`: only a file row under a
// group's section has one; sections, "Ungrouped" and "Current Notes" store
// nothing.
std::optional<MembershipWriteBack> membership_write_back(QTreeWidgetItem* parent,
                                                         QTreeWidgetItem* new_item);

}  // namespace pathwick

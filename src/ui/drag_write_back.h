#pragma once

#include <QModelIndex>
#include <optional>

#include "db/stored_value.h"

namespace pathwick {

class DragDropTreeview;

// Puts `row` at `position` among its siblings, keeping it open or closed as
// it was, and selects it alone. Gives the row where it now stands.
QModelIndex move_row_in_view(DragDropTreeview& tree, const QModelIndex& row, int position);

// What a drag writes back: the dragged path's membership points to the group.
struct MembershipWriteBack {
    SqlValue file_path;
    SqlValue group_name;
};

// The write-back for `row`, moved under its section: only a file row under a
// group's section has one; sections, "Ungrouped" and "Current Notes" store
// nothing.
std::optional<MembershipWriteBack> membership_write_back(const QModelIndex& row);

}  // namespace pathwick

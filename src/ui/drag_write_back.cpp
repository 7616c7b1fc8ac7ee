// Moving a dragged row in the view and deciding what its move writes back.
#include "ui/drag_write_back.h"

#include <QItemSelectionModel>

#include "ui/drag_drop_treeview.h"
#include "ui/note_tree_model.h"
#include "ui/tree_rows.h"

namespace pathwick {

QModelIndex move_row_in_view(DragDropTreeview& tree, const QModelIndex& row, int position) {
    // Follows the row through the move, after which `row` itself may be stale.
    const QPersistentModelIndex moved(row);
    tree.note_model()->move_row(row, position);
    // The move is made in the tree's own model, but the selection belongs to the shown one, so the
    // index is mapped first.
    tree.selectionModel()->setCurrentIndex(
        tree.shown_index(moved), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return moved;
}

std::optional<MembershipWriteBack> membership_write_back(const QModelIndex& row) {
    const QModelIndex section = row.parent();
    // A section has no parent and drops out before section_kind is asked.
    if (!section.isValid() || section_kind(section) != SectionKind::group) return std::nullopt;
    return MembershipWriteBack{stored_path(row), stored_group_name(section)};
}

}  // namespace pathwick

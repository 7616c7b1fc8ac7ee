// Moving a dragged row in the view and deciding what its move writes back.
#include "ui/drag_write_back.h"

#include <QTreeWidget>

#include "ui/tree_rows.h"

namespace pathwick {

void move_row_in_view(QTreeWidget& tree, QTreeWidgetItem* item, QTreeWidgetItem* parent,
                      int index) {
    const bool was_expanded = item->isExpanded();
    if (parent) {
        parent->takeChild(parent->indexOfChild(item));
        parent->insertChild(index, item);
    } else {
        tree.takeTopLevelItem(tree.indexOfTopLevelItem(item));
        tree.insertTopLevelItem(index, item);
    }
    // Qt collapses a row that is taken out and put back.
    item->setExpanded(was_expanded);
    // Taking the row out dropped it from the selection; it stays the one selected.
    tree.selectionModel()->setCurrentIndex(
        tree.indexFromItem(item), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::optional<MembershipWriteBack> membership_write_back(QTreeWidgetItem* parent,
                                                         QTreeWidgetItem* new_item) {
    if (!parent || section_kind(parent) != SectionKind::group || new_item->parent() != parent) {
        return std::nullopt;
    }
    return MembershipWriteBack{stored_path(new_item), stored_group_name(parent)};
}

}  // namespace pathwick

#pragma once

class QTreeWidget;
class QTreeWidgetItem;

namespace pathwick {

class NoteStore;

// Puts `item` at `index` among the children of `parent` (the top level when
// null), keeping it open or closed as it was.
void move_row_in_view(QTreeWidget& tree, QTreeWidgetItem* item, QTreeWidgetItem* parent, int index);

// Points the dragged path's membership to the group `parent` names; the
// "Ungrouped" and "Current Notes" sections store nothing. A failure is
// reported on standard output and the view stays as it is.
void write_back_membership(NoteStore& store, QTreeWidgetItem* parent, QTreeWidgetItem* new_item);

}  // namespace pathwick

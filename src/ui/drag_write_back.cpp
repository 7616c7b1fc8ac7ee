// Moving a dragged row in the view and writing its group membership back.
#include "ui/drag_write_back.h"

#include <QTreeWidget>
#include <iostream>

#include "db/note_store.h"
#include "ui/stored_text.h"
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
}

void write_back_membership(NoteStore& store, QTreeWidgetItem* parent, QTreeWidgetItem* new_item) {
    try {
        const std::string path = to_stored(row_values(new_item).first);
        const QString group = parent ? parent->text(kTreeColumn) : QString();
        if (group == kUngroupedSection || group == kCurrentNotesSection) return;
        store.set_membership_group(path, to_stored(group));
    } catch (const std::exception& e) {
        std::cout << "An error occurred: " << e.what() << std::endl;
    }
}

}  // namespace pathwick

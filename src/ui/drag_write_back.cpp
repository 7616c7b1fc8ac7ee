// Moving a dragged row in the view and writing its group membership back.
#include <QTreeWidget>
#include <iostream>

#include "app/pathwick_app.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

namespace pathwick {

void PathWickApp::move(QTreeWidgetItem* item, QTreeWidgetItem* parent, int index) {
    const bool was_expanded = item->isExpanded();
    if (parent) {
        parent->takeChild(parent->indexOfChild(item));
        parent->insertChild(index, item);
    } else {
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
        tree->insertTopLevelItem(index, item);
    }
    // Qt collapses a row that is taken out and put back.
    item->setExpanded(was_expanded);
    update_database(item, parent, item);
}

void PathWickApp::update_database(QTreeWidgetItem* /*item*/, QTreeWidgetItem* parent,
                                  QTreeWidgetItem* new_item) {
    try {
        const std::string path = row_values(new_item).first.toStdString();
        const QString group = parent ? parent->text(kTreeColumn) : QString();
        if (group == kUngroupedSection || group == kCurrentNotesSection) return;
        const std::string group_name = group.toStdString();
        execute_db_operation([group_name, path](Cursor& cursor) {
            cursor.execute(
                "UPDATE file_groups SET group_id = (SELECT id FROM groups WHERE name = ?) WHERE "
                "file_path = ?",
                {group_name, path});
        });
    } catch (const std::exception& e) {
        std::cout << "An error occurred: " << e.what() << std::endl;
    }
}

}  // namespace pathwick

// Groups: create, delete, and move a path between groups.
#include <QStringList>

#include "actions/move_filepath_window.h"
#include "app/pathwick_app.h"
#include "db/sql_text.h"
#include "ui/dialogs.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

namespace pathwick {

void PathWickApp::create_new_group() {
    const std::optional<QString> name =
        dialogs().text_prompt("New Group", "Enter the name for the new group:");
    if (!name || name->isEmpty()) return;
    const std::string group_name = name->toStdString();
    execute_db_operation([group_name](Cursor& cursor) {
        cursor.execute("INSERT INTO groups (name) VALUES (?)", {group_name});
    });
    populate_tree();
}

void PathWickApp::delete_group() {
    QTreeWidgetItem* selected = first_selected_row(tree);
    if (!selected || selected->parent()) {
        dialogs().warning("Warning", "Please select a group to delete.");
        return;
    }
    const QString group_name = selected->text(kTreeColumn);
    if (group_name == kUngroupedSection) {
        dialogs().warning("Warning", "Cannot delete the Ungrouped category.");
        return;
    }
    if (!dialogs().question("Confirm",
                            "Are you sure you want to delete the group '" + group_name + "'?")) {
        return;
    }
    const std::string name = group_name.toStdString();
    execute_db_operation([name](Cursor& cursor) {
        cursor.execute(
            "DELETE FROM file_groups WHERE group_id IN (SELECT id FROM groups WHERE name = ?)",
            {name});
    });
    execute_db_operation(
        [name](Cursor& cursor) { cursor.execute("DELETE FROM groups WHERE name = ?", {name}); });
    populate_tree();
}

void PathWickApp::move_filepath() {
    QTreeWidgetItem* selected = first_selected_row(tree);
    if (!selected) {
        dialogs().warning("Warning", "Please select a filepath to move.");
        return;
    }
    const QString filepath = row_values(selected).first;
    if (is_under_last_section(selected)) {
        dialogs().warning("Warning",
                          "Please select a filepath to move. Current notes belong to no group.");
        return;
    }

    const auto rows = execute_db_operation(
        [](Cursor& cursor) { return cursor.fetch_all("SELECT name FROM groups"); });
    QStringList names;
    for (const SqlRow& row : rows) names.append(as_qstring(row[0]));
    names.append(kUngroupedSection);

    auto* window = new MoveFilepathWindow(*this, root.get(), filepath, names);
    window->show();
}

void PathWickApp::move_to_group(const QString& filepath, const QString& target) {
    const std::string path = filepath.toStdString();
    const std::string group = target.toStdString();
    execute_db_operation([path](Cursor& cursor) {
        cursor.execute("DELETE FROM file_groups WHERE file_path = ?", {path});
    });
    if (target != kUngroupedSection) {
        // The group may have been deleted while the move window was open; a
        // membership without a group would hide the path from every section.
        const bool group_exists = execute_db_operation([group](Cursor& cursor) {
            return cursor.fetch_one("SELECT id FROM groups WHERE name = ?", {group}).has_value();
        });
        if (group_exists) {
            execute_db_operation([path, group](Cursor& cursor) {
                cursor.execute(
                    "INSERT INTO file_groups (file_path, group_id) VALUES (?, (SELECT id FROM "
                    "groups WHERE name = ?))",
                    {path, group});
            });
        }
    }
    populate_tree();
}

}  // namespace pathwick

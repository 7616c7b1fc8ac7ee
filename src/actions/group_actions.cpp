// Groups: create, delete, and move a path between groups.
#include <QStringList>

#include "actions/move_filepath_window.h"
#include "app/pathwick_app.h"
#include "ui/dialogs.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick {

void PathWickApp::create_new_group() {
    const std::optional<QString> name =
        dialogs().text_prompt("New Group", "Enter the name for the new group:");
    // A dismissed prompt gives no value and an empty name gives no group; both end without a
    // message.
    if (!name || name->isEmpty()) return;
    store().add_group(to_stored(*name));
    populate_tree();
}

void PathWickApp::delete_group() {
    QTreeWidgetItem* selected = first_selected_row(tree);
    // Groups are top-level rows, so a row with a parent is a path or note and cannot be deleted
    // here.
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
    // The name shown in the tree identifies the group. Its memberships go before the group itself,
    // so that none is left pointing at a group already deleted.
    const std::string name = to_stored(group_name);
    store().delete_group_memberships(name);
    store().delete_group(name);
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

    QStringList names;
    for (const std::string& name : store().group_names()) names.append(from_stored(name));
    // Offered after the real groups, as the choice that takes the path out of its groups.
    names.append(kUngroupedSection);

    auto* window = new MoveFilepathWindow(*this, root.get(), filepath, names);
    window->show();
}

// Moves by removing the path's memberships and then adding at most one: a path in groups A and B
// that is moved to C ends up in C alone. With the Ungrouped section as target, the removal is the
// whole move.
void PathWickApp::move_to_group(const QString& filepath, const QString& target) {
    const std::string path = to_stored(filepath);
    const std::string group = to_stored(target);
    store().delete_memberships(path);
    // The group may have been deleted while the move window was open; a
    // membership without a group would hide the path from every section.
    if (target != kUngroupedSection && store().group_exists(group)) {
        store().add_membership(path, group);
    }
    populate_tree();
}

}  // namespace pathwick

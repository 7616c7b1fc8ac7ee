// Groups: create, delete, and move a path between groups.
#include "app/actions/group_actions.h"

#include <algorithm>

#include "app/actions/failed_requests.h"
#include "app/actions/move_filepath_window.h"
#include "app/actions/shown_tree.h"
#include "db/note_store.h"
#include "ui/dialogs.h"
#include "ui/drag_drop_treeview.h"
#include "ui/main_window.h"
#include "ui/note_tree_model.h"
#include "ui/stored_text.h"
#include "ui/tree_changes.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

// The stored paths of a section's rows, each once (all of them, whatever a
// find shows).
std::vector<SqlValue> paths_in_section(const QModelIndex& shown) {
    // Counting rows on the source index, not the shown one, takes in rows that a find has filtered
    // out.
    const QModelIndex section = source_row(shown);
    std::vector<SqlValue> paths;
    const QAbstractItemModel* model = section.model();
    for (int row = 0; row < model->rowCount(section); ++row) {
        SqlValue path = stored_path(model->index(row, 0, section));
        // Compares stored values, not shown text, and keeps the order of first appearance: rows A,
        // B, A give A, B. A section without rows gives an empty list.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

}  // namespace

// Keeps references only, so everything passed in must outlive this object.
GroupActions::GroupActions(NoteStore& store, Dialogs& dialogs, MainWindow& window,
                           DragDropTreeview& tree, ShownTree& shown, const ThemeColours& theme)
    : store_(store),
      dialogs_(dialogs),
      window_(window),
      tree_(tree),
      shown_(shown),
      theme_(theme) {}

// Asks until a group is stored or the user gives up; a failed request and a taken name both lead
// back to the prompt.
void GroupActions::create_new_group() {
    // A name that could not be stored comes back in the prompt, to retry or copy.
    QString typed;
    for (;;) {
        const std::optional<QString> name =
            dialogs_.text_prompt("New Group", "Enter the name for the new group:", typed);
        // Cancel and an empty name both end the loop without a message. A name of spaces is not
        // empty and goes on to the store.
        if (!name || name->isEmpty()) return;
        const auto added = run_reported(dialogs_, "Could not create the group '" + *name + "'",
                                        [&] { return store_.add_group(to_stored(*name)); });
        // Two answers in one: failed() means the request did not go through, an empty value() that
        // the name is taken. failed() is tested first, so value() is read only after a success.
        if (!added.failed() && added.value()) {
            shown_.show_change(TreeChange::group_added(*added.value()));
            return;
        }
        if (!added.failed()) {
            dialogs_.warning("Warning", "A group named '" + *name + "' already exists.");
        }
        typed = *name;
    }
}

void GroupActions::delete_group() {
    const QModelIndex selected = first_selected_row(&tree_);
    const std::optional<SectionKind> kind = section_kind(selected);
    if (!kind) {
        dialogs_.warning("Warning", "Please select a group to delete.");
        return;
    }
    // The built-in sections are turned away before an id is read from the row, so stored_group_id
    // only meets a real group's section.
    if (*kind == SectionKind::ungrouped) {
        dialogs_.warning("Warning", "Cannot delete the Ungrouped category.");
        return;
    }
    if (*kind == SectionKind::current_notes) {
        dialogs_.warning("Warning", "Cannot delete the Current Notes category.");
        return;
    }
    // The tree may be rebuilt while the question waits: only values go past it.
    const QString group_name = selected.data().toString();
    const std::int64_t group_id = stored_group_id(selected);
    // Gathered while the section still has its rows; group_deleted needs them once the group is
    // gone from the store.
    const std::vector<SqlValue> paths = paths_in_section(selected);
    if (!dialogs_.question("Confirm",
                           "Are you sure you want to delete the group '" + group_name + "'?")) {
        return;
    }
    // The group goes by its id; the name only serves the messages. A failed delete leaves the tree
    // as it was.
    if (run_reported(dialogs_, "Could not delete the group '" + group_name + "'",
                     [&] { store_.delete_group(group_id); })) {
        shown_.show_change(TreeChange::group_deleted(group_id, paths));
    }
}

// Moves nothing itself: it checks the row and opens a window, whose button calls move_to_group.
void GroupActions::move_filepath() {
    const QModelIndex selected = first_selected_row(&tree_);
    if (!selected.isValid()) {
        dialogs_.warning("Warning", "Please select a filepath to move.");
        return;
    }
    if (is_current_note_row(selected)) {
        dialogs_.warning("Warning",
                         "Please select a filepath to move. Current notes belong to no group.");
        return;
    }
    const SqlValue path = stored_path(selected);
    if (std::holds_alternative<std::nullptr_t>(path)) {
        // A membership with no path would hide every ungrouped path
        // (NOT IN meets NULL), and no group would show this row either.
        dialogs_.warning("Warning", "This row has no stored path, so it cannot be moved.");
        return;
    }
    const auto names =
        run_reported(dialogs_, "Could not read the groups", [&] { return store_.group_names(); });
    // Only a failed read stops here. With no groups at all the window still opens, offering just
    // "Ungrouped".
    if (names.failed()) return;

    // Not deleted here: the window deletes itself on close, or goes with its parent window_. It
    // calls back into this object, which must therefore still exist.
    auto* move_window = new MoveFilepathWindow(*this, theme_, &window_, path, names.value());
    move_window->show();
}

bool GroupActions::move_to_group(const SqlValue& file_path, const std::optional<SqlValue>& target) {
    const QString what = "Could not move '" + shown_stored_path(file_path) + "' to '" +
                         (target ? shown_text(*target) : kUngroupedSection) + "'";
    // False keeps the move window open, its choice intact for another try.
    if (!run_reported(dialogs_, what, [&] { store_.move_to_group(file_path, target); })) {
        return false;
    }
    shown_.show_change(TreeChange::of_paths({file_path}));
    return true;
}

}  // namespace pathwick

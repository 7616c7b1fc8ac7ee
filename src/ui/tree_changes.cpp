// Showing a stored change by the rows it touched.
#include "ui/tree_changes.h"

#include "db/note_store.h"
#include "ui/drag_drop_treeview.h"
#include "ui/note_tree_model.h"

namespace pathwick {
namespace {

// Equal data versions mean nothing was written elsewhere since the tree was read, which these few
// rows would not reveal.
bool rows_alone_show_it(const NoteTreeModel& model, const ChangedRows& rows) {
    return !model.reordered() && rows.data_version == model.data_version() &&
           rows.null_membership == model.null_membership();
}

// Sections are removed and added before the path rows are placed in them. A false result can come
// after sections have changed, so the caller must then fill the tree whole.
bool apply(NoteTreeModel& model, const TreeChange& change, const ChangedRows& rows) {
    if (change.deleted_group) model.remove_group(*change.deleted_group);
    if (rows.group) model.insert_group(*rows.group);
    // Before the paths: a path may have joined a group added elsewhere.
    for (const TreeContents::GroupSection& group : rows.groups_added) model.insert_group(group);
    if (!model.replace_path_rows(rows.paths)) return false;
    if (change.saved_current_note) model.save_current_note(*change.saved_current_note);
    if (change.deleted_current_note) model.remove_current_note(*change.deleted_current_note);
    for (const CurrentNote& note : rows.current_notes_added) model.save_current_note(note);
    return true;
}

// Runs only after the rows are in place, so that sections just inserted are opened too.
void leave_as_a_full_read_does(DragDropTreeview& tree) {
    tree.clearSelection();
    tree.open_sections();
}

}  // namespace

bool show_change(DragDropTreeview& tree, NoteStore& store, const TreeChange& change) {
    const ChangedRows rows = store.changed_rows(change.paths, change.added_group);
    NoteTreeModel& model = *tree.note_model();
    // The check comes first: when it fails, apply is not called and the model stays untouched.
    if (!rows_alone_show_it(model, rows) || !apply(model, change, rows)) return false;
    leave_as_a_full_read_does(tree);
    return true;
}

bool show_update(DragDropTreeview& tree, const TreeChange& change, const ChangedRows& rows) {
    NoteTreeModel& model = *tree.note_model();
    // The data versions are not compared here, because the rows may carry additions made elsewhere
    // and so a newer version.
    if (model.reordered() || rows.null_membership != model.null_membership() ||
        !apply(model, change, rows)) {
        return false;
    }
    // Recorded only once the rows are shown; otherwise the next show_change would compare with the
    // old version and refuse.
    model.rows_read_at(rows.data_version);
    leave_as_a_full_read_does(tree);
    return true;
}

}  // namespace pathwick

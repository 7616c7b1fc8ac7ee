// Current notes: free-standing notes under the "Current Notes" section.
#include "app/actions/current_note_actions.h"

#include "app/actions/failed_requests.h"
#include "app/actions/shown_tree.h"
#include "db/note_store.h"
#include "ui/drag_drop_treeview.h"
#include "ui/stored_text.h"
#include "ui/tree_changes.h"
#include "ui/tree_rows.h"

namespace pathwick {

CurrentNoteActions::CurrentNoteActions(NoteStore& store, Dialogs& dialogs, DragDropTreeview& tree,
                                       ShownTree& shown)
    : store_(store), dialogs_(dialogs), tree_(tree), shown_(shown) {}

// Only a selected current note row is edited; with no selection, or with any other row selected, a
// new note is added.
void CurrentNoteActions::create_edit_Current_note() {
    const QModelIndex selected = first_selected_row(&tree_);
    if (selected.isValid() && is_current_note_row(selected)) {
        edit_Current_note(current_note_number(selected));
    } else {
        add_Current_note();
    }
}

void CurrentNoteActions::add_Current_note() {
    // Filled only once the store has given an id, so it tells a real save from a cancel or an
    // empty text. The result of `edit_note_until_saved` can't: it is true for an empty text too.
    std::optional<CurrentNote> added;
    edit_note_until_saved(dialogs_, {"Add Current Note", QString()}, [&](const QString& text) {
        // An empty note is not added, and that is no failure.
        if (text.isEmpty()) return true;
        const std::string stored = to_stored(text);
        const auto id = run_reported(dialogs_, "Could not add the Current note",
                                     [&] { return store_.add_Current_note(stored); });
        // The failure has been shown already; false opens the editor again.
        if (id.failed()) return false;
        added = CurrentNote{id.value(), stored};
        return true;
    });
    if (!added) return;
    // Done before the change is shown, or a find that the new note doesn't match could hide its
    // row.
    tree_.keep_shown_in_find({}, added->id);
    shown_.show_change(TreeChange::current_note_saved(*added));
}

void CurrentNoteActions::edit_Current_note(std::int64_t note_id) {
    // Completes both error messages: for id 7, "Could not read Current Note 7" and "Could not save
    // Current Note 7".
    const QString what = QString("Current Note %1").arg(note_id);
    const auto stored = run_reported(dialogs_, "Could not read " + what,
                                     [&] { return store_.find_Current_note(note_id); });
    // A failed read has been reported; a reply holding no text ends the edit silently, without
    // opening the editor.
    if (stored.failed() || !stored.value()) return;
    std::optional<CurrentNote> changed;
    edit_note_until_saved(
        dialogs_, {"Edit Current Note", from_stored(*stored.value())}, [&](const QString& text) {
            // An empty text leaves the note as it was, and that is no failure.
            if (text.isEmpty()) return true;
            const std::string saved = to_stored(text);
            // The update returns nothing, so `run_reported` answers with a plain bool here, not a
            // `Reply`.
            if (!run_reported(dialogs_, "Could not save " + what,
                              [&] { store_.update_Current_note(note_id, saved); })) {
                return false;
            }
            changed = CurrentNote{note_id, saved};
            return true;
        });
    // Still empty after a cancel or an empty text: the tree is left alone.
    if (!changed) return;
    // A note that no longer matches the find stays shown until it changes.
    tree_.keep_shown_in_find({}, note_id);
    shown_.show_change(TreeChange::current_note_saved(*changed));
}

}  // namespace pathwick

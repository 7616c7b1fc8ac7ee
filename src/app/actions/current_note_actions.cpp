// Current notes: free-standing notes under the "Current Notes" section.
#include "app/failed_requests.h"
#include "app/pathwick_app.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick {

void PathWickApp::create_edit_Current_note() {
    QTreeWidgetItem* selected = first_selected_row(tree_);
    if (selected && is_current_note_row(selected)) {
        edit_Current_note(current_note_number(selected));
    } else {
        add_Current_note();
    }
}

void PathWickApp::add_Current_note() {
    bool added = false;
    edit_note_until_saved(dialogs(), "Add Current Note", QString(), [&](const QString& text) {
        // An empty note is not added, and that is no failure.
        if (text.isEmpty()) return true;
        added = run_reported(dialogs(), "Could not add the Current note",
                             [&] { store().add_Current_note(to_stored(text)); });
        return added;
    });
    if (added) populate_tree();
}

void PathWickApp::edit_Current_note(std::int64_t note_id) {
    const QString what = QString("Current Note %1").arg(note_id);
    const auto stored = run_reported(dialogs(), "Could not read " + what,
                                     [&] { return store().find_Current_note(note_id); });
    if (stored.failed() || !stored.value()) return;
    bool changed = false;
    edit_note_until_saved(
        dialogs(), "Edit Current Note", from_stored(*stored.value()), [&](const QString& text) {
            // An empty text leaves the note as it was, and that is no failure.
            if (text.isEmpty()) return true;
            changed = run_reported(dialogs(), "Could not save " + what,
                                   [&] { store().update_Current_note(note_id, to_stored(text)); });
            return changed;
        });
    if (changed) populate_tree();
}

}  // namespace pathwick

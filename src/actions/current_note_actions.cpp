// Current notes: free-standing notes under the last section.
#include "app/pathwick_app.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick {

// Edits the selected note if the row lies under the last section; any other selection, or none,
// starts a new note.
void PathWickApp::create_edit_Current_note() {
    QTreeWidgetItem* selected = first_selected_row(tree);
    if (selected && is_under_last_section(selected)) {
        edit_Current_note(current_note_number(selected));
    } else {
        add_Current_note();
    }
}

void PathWickApp::add_Current_note() {
    const std::optional<QString> text = show_note_dialog("Add Current Note");
    // No answer or an empty text ends here, before anything is stored or the tree is refilled.
    if (!text || text->isEmpty()) return;
    store().add_Current_note(to_stored(*text));
    populate_tree();
}

void PathWickApp::edit_Current_note(std::int64_t note_id) {
    // The text is read from the store by id, and a note no longer there ends the edit silently.
    const std::optional<std::string> stored = store().find_Current_note(note_id);
    if (!stored) return;
    const std::optional<QString> text = show_note_dialog("Edit Current Note", from_stored(*stored));
    if (!text || text->isEmpty()) return;
    store().update_Current_note(note_id, to_stored(*text));
    populate_tree();
}

}  // namespace pathwick

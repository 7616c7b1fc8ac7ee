/*
 * Shows failed requests in a warning box, and runs the note editor in a loop that a failed save
 * repeats.
 */
#include "app/actions/failed_requests.h"

namespace pathwick {

void report_failed_request(Dialogs& dialogs, const QString& what_failed, const DbError& error) {
    dialogs.warning("Error", what_failed + ":\n" + QString::fromUtf8(error.what()));
}

bool edit_note_until_saved(Dialogs& dialogs, NoteEditing editing,
                           const std::function<bool(const QString& text)>& save) {
    for (;;) {
        const std::optional<SavedNote> saved = dialogs.edit_note(editing);
        // Cancelling gives false even after failed saves.
        if (!saved) return false;
        if (save(saved->text)) return true;
        editing.initial_text = saved->typed;
    }
}

}  // namespace pathwick

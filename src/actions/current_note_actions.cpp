// Current notes: free-standing notes under the last section.
#include "app/pathwick_app.h"
#include "db/sql_text.h"
#include "ui/dialogs.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

namespace pathwick {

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
    if (!text || text->isEmpty()) return;
    const std::string note = text->toStdString();
    execute_db_operation([note](Cursor& cursor) {
        cursor.execute("INSERT INTO Current_notes (note_text) VALUES (?)", {note});
    });
    populate_tree();
}

void PathWickApp::edit_Current_note(std::int64_t note_id) {
    const auto row = execute_db_operation([note_id](Cursor& cursor) {
        return cursor.fetch_one("SELECT note_text FROM Current_notes WHERE id = ?", {note_id});
    });
    if (!row) return;
    const std::optional<QString> text =
        show_note_dialog("Edit Current Note", as_qstring(row->at(0)));
    if (!text || text->isEmpty()) return;
    const std::string note = text->toStdString();
    execute_db_operation([note, note_id](Cursor& cursor) {
        cursor.execute("UPDATE Current_notes SET note_text = ? WHERE id = ?", {note, note_id});
    });
    populate_tree();
}

}  // namespace pathwick

// The application's side of the main window: its contents wired to the
// actions, the tree refresh, the note dialog and the drag write-back.
#include "app/pathwick_app.h"
#include "app/settings_file.h"
#include "ui/dialogs.h"
#include "ui/drag_write_back.h"
#include "ui/populate_tree.h"
#include "ui/stored_text.h"

namespace pathwick {

void PathWickApp::setup_ui() {
    MainWindowActions actions;
    actions.browse_filepath = [this] { browse_filepath(); };
    actions.create_edit_note = [this] { create_edit_note(); };
    actions.create_new_group = [this] { create_new_group(); };
    actions.delete_group = [this] { delete_group(); };
    actions.move_filepath = [this] { move_filepath(); };
    actions.delete_filepath = [this] { delete_filepath(); };
    actions.create_edit_Current_note = [this] { create_edit_Current_note(); };
    actions.set_hotkey = [this] { set_hotkey(); };
    actions.on_double_click = [this] { on_double_click(); };
    root->build_contents(theme, from_stored(hotkey_text(settings)), actions);

    tree = root->tree();
    tree->app = this;
    hotkey_entry = root->hotkey_entry();
    populate_tree();
}

void PathWickApp::populate_tree() {
    pathwick::populate_tree(*tree, store());
}

std::optional<QString> PathWickApp::show_note_dialog(const QString& title,
                                                     const QString& initial_text) {
    return dialogs().note_dialog(title, initial_text);
}

void PathWickApp::move(QTreeWidgetItem* item, QTreeWidgetItem* parent, int index) {
    move_row_in_view(*tree, item, parent, index);
    update_database(item, parent, item);
}

void PathWickApp::update_database(QTreeWidgetItem* /*item*/, QTreeWidgetItem* parent,
                                  QTreeWidgetItem* new_item) {
    write_back_membership(store(), parent, new_item);
}

}  // namespace pathwick

// The application's side of the main window: its contents wired to the
// actions, the tree refresh, the note dialog and the drag write-back.
#include <utility>

#include "app/failed_requests.h"
#include "app/pathwick_app.h"
#include "app/settings_file.h"
#include "ui/dialogs.h"
#include "ui/drag_write_back.h"
#include "ui/path_kind_lookup.h"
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
    // The lines known before the window, the start-up options' among them.
    refresh_notices();

    tree = root->tree();
    tree->app = this;
    hotkey_entry = root->hotkey_entry();
    path_kinds_ = new PathKindLookup(*tree, tree);
    // During start-up a failure ends start-up, with its reason on standard error.
    unshown_fill_version_ = pathwick::populate_tree(*tree, store());
    path_kinds_->look_up_rows();
}

void PathWickApp::populate_tree() {
    unshown_fill_version_.reset();
    if (run_reported(dialogs(), "Could not read the notes from the database",
                     [this] { pathwick::populate_tree(*tree, store()); })) {
        path_kinds_->look_up_rows();
    }
    // A write after the user fixed the file opened it again for writing.
    if (!storage_notice_.isEmpty()) {
        run_reported(dialogs(), "Could not ask the database",
                     [this] { check_notes_can_be_saved(); });
    }
}

void PathWickApp::refresh_shown_tree() {
    // The start-up fill has not been seen yet: when nothing was stored since,
    // a second fill would only make the user wait for the same rows.
    const std::optional<std::uint32_t> unshown = std::exchange(unshown_fill_version_, {});
    if (unshown) {
        const std::optional<std::uint32_t> now =
            run_reported(dialogs(), "Could not read the notes from the database",
                         [this] { return store().data_version(); });
        if (!now || *now == *unshown) return;
    }
    populate_tree();
}

void PathWickApp::move(QTreeWidgetItem* item, QTreeWidgetItem* parent, int index) {
    move_row_in_view(*tree, item, parent, index);
    update_database(item, parent, item);
}

void PathWickApp::update_database(QTreeWidgetItem* /*item*/, QTreeWidgetItem* parent,
                                  QTreeWidgetItem* new_item) {
    const std::optional<MembershipWriteBack> write_back = membership_write_back(parent, new_item);
    if (!write_back) return;
    run_reported(
        dialogs(), "Could not store the group of '" + shown_text(write_back->file_path) + "'",
        [&] { store().set_membership_group(write_back->file_path, write_back->group_name); });
}

}  // namespace pathwick

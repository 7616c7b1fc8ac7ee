// The application's side of the main window: its contents and the action
// classes made over them, the window's actions wired to those, and the drag
// write-back.
#include <QAction>
#include <QDir>
#include <QMetaObject>
#include <QTimer>
#include <memory>
#include <utility>

#include "app/actions/failed_requests.h"
#include "app/desktop/memory_reclaim.h"
#include "app/note_sync.h"
#include "app/pathwick_app.h"
#include "app/process/control_channel.h"
#include "app/process/startup_error.h"
#include "app/settings/settings.h"
#include "base/event_guard.h"
#include "db/db_error.h"
#include "db/note_store.h"
#include "ui/dialogs.h"
#include "ui/drag_drop_treeview.h"
#include "ui/drag_write_back.h"
#include "ui/main_window.h"
#include "ui/note_tree_model.h"
#include "ui/path_kind_lookup.h"
#include "ui/populate_tree.h"
#include "ui/stored_text.h"
#include "ui/tree_changes.h"
#include "ui/tree_columns.h"
#include "ui/tree_rows.h"

namespace pathwick {

namespace {
// How long after the rows were let go their memory is handed back.
constexpr int kMemoryReturnDelayMs = 1000;
}  // namespace

MainWindow* PathWickApp::window() {
    setup_ui();
    return window_.get();
}

DragDropTreeview* PathWickApp::tree() {
    setup_ui();
    return tree_;
}

PathKindLookup& PathWickApp::path_kinds() {
    setup_ui();
    return *path_kinds_;
}

QLineEdit* PathWickApp::hotkey_entry() {
    return window()->hotkey_entry();
}

FilePathNoteActions& PathWickApp::file_notes() {
    setup_ui();
    return *file_notes_;
}

GroupActions& PathWickApp::groups() {
    setup_ui();
    return *groups_;
}

CurrentNoteActions& PathWickApp::current_notes() {
    setup_ui();
    return *current_notes_;
}

void PathWickApp::setup_ui() {
    if (tree_) return;
    window_->build_contents(theme_, from_stored(settings_.hotkey_text()));
    window_->set_hotkey_tooltip(presence_->hotkey_tooltip());
    tree_ = window_->tree();
    path_kinds_ = new PathKindLookup(*tree_->note_model(), tree_);
    shown_tree_->attach(*tree_);
    make_actions();
    connect_window_actions();
    // The lines known before the window, the start-up options' among them.
    refresh_notices();

    // A drag moves the row in the view and writes its group back.
    connect(tree_, &DragDropTreeview::row_moved, this,
            [this](const QModelIndex& row, const QModelIndex& parent, int position) {
                run_guarded("drag", [&] { move(row, parent, position); });
            });
    path_kinds_->set_seen([this](PathKindLookup::Seen identities, QStringList missing) {
        run_guarded("file identities",
                    [&] { file_notes_->take_seen(std::move(identities), missing); });
    });
    show_changed_column_as_set();
    // A hide or a refill lets go of the rows on the database thread. The
    // memory goes back to the system a moment later, once no fill has
    // followed: a fill right after would only take it back from the system,
    // page by page, while it reads.
    auto* memory_return = new QTimer(this);
    memory_return->setSingleShot(true);
    memory_return->setInterval(kMemoryReturnDelayMs);
    connect(memory_return, &QTimer::timeout, this, [this] {
        store().free_later(nullptr, [] { return_free_memory_to_system(); });
    });
    tree_->note_model()->set_discard([this, memory_return](std::shared_ptr<void> rows) {
        store().free_later(std::move(rows), {});
        memory_return->start();
    });
    // A fill shows its rows at once, without their times: the rows on screen
    // ask for theirs, and every path's are read only to order the rows by them.
    // Answers come on the database thread and go to the tree here.
    const auto on_tree = [this](auto apply) {
        QMetaObject::invokeMethod(this, guarded("note times", [this, apply = std::move(apply)] {
                                      if (tree_) apply(*tree_->note_model());
                                  }),
                                  Qt::QueuedConnection);
    };
    // Without its times a row shows none, as another program's note does.
    const auto no_times = [](const std::string&) {};
    tree_->note_model()->set_times_of_paths_wanted(
        [this, on_tree, no_times](std::uint64_t fill, std::vector<SqlValue> paths) {
            auto asked = std::make_shared<const std::vector<SqlValue>>(std::move(paths));
            store().times_of_paths_later(
                *asked,
                [on_tree, fill, asked](std::vector<std::optional<NoteTimes>> times) {
                    on_tree([fill, asked, times = std::move(times)](NoteTreeModel& model) {
                        model.apply_path_times(fill, *asked, times);
                    });
                },
                no_times);
        });
    tree_->note_model()->set_times_wanted([this, on_tree, no_times](std::uint64_t fill) {
        store().note_times_later(
            [on_tree, fill](PathTimes times) {
                // Put in the model's shape here, on the database thread.
                auto kept = std::make_shared<NoteTreeModel::PathTimesKept>(
                    NoteTreeModel::kept(std::move(times)));
                on_tree([fill, kept](NoteTreeModel& model) {
                    model.apply_times(fill, std::move(*kept));
                });
            },
            no_times);
    });
}

void PathWickApp::make_shown_tree() {
    shown_tree_ =
        std::make_unique<ShownTree>(store(), dialogs(),
                                    ShownTree::Hooks{
                                        .window_visible = [this] { return window_visible(); },
                                        .notices_changed = [this] { refresh_notices(); },
                                        .recheck_storage = [this] { recheck_storage_notice(); },
                                        // What was stored goes to the other machines.
                                        .stored =
                                            [this] {
                                                if (sync_) sync_->soon();
                                            },
                                        .build_contents = [this] { setup_ui(); },
                                    });
    visibility_ = std::make_unique<WindowVisibility>(
        *window_, store(), *shown_tree_,
        WindowVisibility::Hooks{
            .before_show =
                [this] {
                    back_up_once_a_day();
                    setup_ui();
                },
            // The channel's server may have been closed by a failure to accept.
            .after_periodic_cleanup =
                [this] {
                    if (control_server_) control_server_->keep_listening();
                },
        });
}

void PathWickApp::make_actions() {
    file_notes_ = std::make_unique<FilePathNoteActions>(
        store(), dialogs(), *window_, *tree_, *path_kinds_, *shown_tree_, *visibility_, theme_);
    groups_ =
        std::make_unique<GroupActions>(store(), dialogs(), *window_, *tree_, *shown_tree_, theme_);
    current_notes_ = std::make_unique<CurrentNoteActions>(store(), dialogs(), *tree_, *shown_tree_);
}

void PathWickApp::show_changed_column_as_set() {
    auto* columns = tree_->findChild<ColumnSharing*>();
    if (!columns) return;
    columns->set_changed_shown(settings_.changed_column_shown());
    connect(columns, &ColumnSharing::changed_shown_chosen, this, [this](bool shown) {
        run_guarded("Changed column", [this, shown] {
            settings_.set_changed_column_shown(shown);
            try {
                settings_.write(settings_file_.toStdString());
            } catch (const SettingsError& error) {
                dialogs().warning("Error", QString::fromStdString(error.what()));
            }
        });
    });
}

void PathWickApp::fail_start_up_fill(const QString& message) {
    // As any other start-up failure: the reason on standard error, no window
    // or tray icon left behind.
    report_startup_error(message.toStdString());
    exit_code_ = 1;
    quit_app();
}

void PathWickApp::connect_window_actions() {
    const auto wire = [this](WindowAction which, const char* where, auto work) {
        connect(window_->action(which), &QAction::triggered, this, guarded(where, work));
    };
    FilePathNoteActions& notes = *file_notes_;
    GroupActions& groups = *groups_;
    wire(WindowAction::browse_filepath, "Browse Filepath", [&notes] { notes.browse_filepath(); });
    wire(WindowAction::create_edit_note, "Create/Edit Filepath Note",
         [&notes] { notes.create_edit_note(); });
    wire(WindowAction::create_new_group, "Create New Group",
         [&groups] { groups.create_new_group(); });
    wire(WindowAction::delete_group, "Delete Group", [&groups] { groups.delete_group(); });
    wire(WindowAction::move_filepath, "Move Filepath Btwn Groups",
         [&groups] { groups.move_filepath(); });
    wire(WindowAction::delete_filepath, "Delete Filepath", [&notes] { notes.delete_filepath(); });
    wire(WindowAction::create_edit_Current_note, "Create/Edit Current Notes",
         [this] { current_notes_->create_edit_Current_note(); });
    wire(WindowAction::set_hotkey, "set_hotkey", [this] { presence_->set_hotkey(); });
    wire(WindowAction::open_path, "on_double_click", [&notes] { notes.on_double_click(); });
    connect(window_->tree(), &DragDropTreeview::open_folder_requested, this,
            [&notes](const QString& path) {
                run_guarded("Open Containing Folder", [&] { notes.open_containing_folder(path); });
            });
    connect(window_->tree(), &DragDropTreeview::relink_requested, this,
            guarded("Relink", [&notes] { notes.relink_selected_path(); }));
    connect(window_->tree(), &DragDropTreeview::relink_to_found_requested, this,
            [&notes](const QString& place) {
                run_guarded("Relink", [&] { notes.relink_selected_to_found(place); });
            });
    connect(window_.get(), &MainWindow::paths_dropped, this, [&notes](const QStringList& paths) {
        run_guarded("drop", [&notes, &paths] { notes.open_notes_for(paths); });
    });
}

void PathWickApp::recheck_storage_notice() {
    // A write after the user fixed the file opened it again for writing.
    if (!storage_notice_.isEmpty()) {
        run_reported(dialogs(), "Could not ask the database",
                     [this] { check_notes_can_be_saved(); });
    }
}

void PathWickApp::move(const QModelIndex& shown_row, const QModelIndex& shown_parent,
                       int position) {
    const QModelIndex row = source_row(shown_row);
    if (!row.isValid() || row.parent() != source_row(shown_parent)) return;
    update_database(move_row_in_view(*tree_, row, position));
}

void PathWickApp::update_database(const QModelIndex& moved_row) {
    // Values only: the "Error" box may wait while the tree is filled again.
    const std::optional<MembershipWriteBack> write_back = membership_write_back(moved_row);
    if (!write_back) return;
    run_reported(
        dialogs(),
        "Could not store the group of '" + shown_stored_path(write_back->file_path) + "'",
        [&] { store().set_membership_group(write_back->file_path, write_back->group_name); });
}

}  // namespace pathwick

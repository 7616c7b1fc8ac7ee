// The application's side of the main window: its contents wired to the
// actions, the tree refresh, the note dialog and the drag write-back.
#include <QAction>
#include <QDir>
#include <QMetaObject>
#include <memory>
#include <utility>

#include "app/failed_requests.h"
#include "app/memory_reclaim.h"
#include "app/pathwick_app.h"
#include "app/settings.h"
#include "app/startup_error.h"
#include "base/event_guard.h"
#include "db/db_error.h"
#include "ui/dialogs.h"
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

// How often a show's fill on its way asks whether it waits for a lock.
constexpr int kLockWaitCheckMs = 200;

}  // namespace

void PathWickApp::setup_ui() {
    window_->build_contents(theme_, from_stored(settings_.hotkey_text()));
    window_->set_hotkey_tooltip("The hotkey is kept in " +
                                QDir::toNativeSeparators(settings_file_));
    connect_window_actions();
    // The lines known before the window, the start-up options' among them.
    refresh_notices();

    tree_ = window_->tree();
    tree_->app = this;
    path_kinds_ = new PathKindLookup(*tree_->note_model(), tree_);
    path_kinds_->set_seen([this](PathKindLookup::Seen identities, QStringList missing) {
        run_guarded("file identities", [&] { take_seen(std::move(identities), missing); });
    });
    show_changed_column_as_set();
    // A million rows take a tenth of a second to free: a hide or a refill
    // lets go of them on the database thread, which then hands the memory back.
    tree_->note_model()->set_discard([this](std::shared_ptr<void> rows) {
        store().free_later(std::move(rows), [] { return_free_memory_to_system(); });
    });
    request_start_up_fill();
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

void PathWickApp::request_start_up_fill() {
    // Read on the worker while the main loop docks the icon and answers the
    // desktop; the rows go in when they come.
    start_up_fill_pending_ = true;
    start_up_generation_ = fill_generation_;
    store().tree_contents_later(
        [this](TreeContents contents) {
            auto rows = std::make_shared<TreeContents>(std::move(contents));
            QMetaObject::invokeMethod(
                this,
                guarded("populate_tree", [this, rows] { take_start_up_fill(std::move(*rows)); }),
                Qt::QueuedConnection);
        },
        [this](const std::string& message) {
            QMetaObject::invokeMethod(
                this,
                guarded("populate_tree",
                        [this, message] { fail_start_up_fill(QString::fromStdString(message)); }),
                Qt::QueuedConnection);
        });
}

void PathWickApp::take_start_up_fill(TreeContents contents) {
    back_up_once_a_day();
    // A show that came while this was read waited for it.
    if (fill_generation_ == start_up_generation_) {
        lock_wait_watch_.stop();
        set_lock_wait_notice(false);
    }
    // A fill or a change since then shows newer rows.
    if (!std::exchange(start_up_fill_pending_, false)) return;
    // Shown already: the show takes these rows as its own, and reads no more.
    if (window_visible_) {
        refresh_after_show_.stop();
    } else {
        unshown_fill_version_ = contents.data_version;
    }
    tree_->note_model()->reset(std::move(contents));
}

void PathWickApp::fail_start_up_fill(const QString& message) {
    if (!std::exchange(start_up_fill_pending_, false)) return;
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
    wire(WindowAction::browse_filepath, "Browse Filepath", [this] { browse_filepath(); });
    wire(WindowAction::create_edit_note, "Create/Edit Filepath Note",
         [this] { create_edit_note(); });
    wire(WindowAction::create_new_group, "Create New Group", [this] { create_new_group(); });
    wire(WindowAction::delete_group, "Delete Group", [this] { delete_group(); });
    wire(WindowAction::move_filepath, "Move Filepath Btwn Groups", [this] { move_filepath(); });
    wire(WindowAction::delete_filepath, "Delete Filepath", [this] { delete_filepath(); });
    wire(WindowAction::create_edit_Current_note, "Create/Edit Current Notes",
         [this] { create_edit_Current_note(); });
    wire(WindowAction::set_hotkey, "set_hotkey", [this] { set_hotkey(); });
    wire(WindowAction::open_path, "on_double_click", [this] { on_double_click(); });
    connect(window_->tree(), &DragDropTreeview::open_folder_requested, this,
            [this](const QString& path) {
                run_guarded("Open Containing Folder", [&] { open_containing_folder(path); });
            });
    connect(window_->tree(), &DragDropTreeview::relink_requested, this,
            guarded("Relink", [this] { relink_selected_path(); }));
    connect(window_->tree(), &DragDropTreeview::relink_to_found_requested, this,
            [this](const QString& place) {
                run_guarded("Relink", [&] {
                    const QModelIndex selected = first_selected_row(tree_);
                    if (!selected.isValid() || !selected.parent().isValid()) return;
                    relink_to(stored_path(selected), place);
                });
            });
    connect(window_.get(), &MainWindow::paths_dropped, this, [this](const QStringList& paths) {
        run_guarded("drop", [this, &paths] { open_notes_for(paths); });
    });
}

void PathWickApp::populate_tree() {
    ++fill_generation_;  // newer than a fill still on its way
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    start_up_fill_pending_ = false;
    unshown_fill_version_.reset();
    run_reported(dialogs(), "Could not read the notes from the database",
                 [this] { pathwick::populate_tree(*tree_, store()); });
    recheck_storage_notice();
}

void PathWickApp::show_change(const TreeChange& change) {
    // A fill on its way was read before this change: read again behind it,
    // which shows the change too, instead of adding rows to a tree that it
    // is about to replace.
    if (shown_fill_pending()) {
        fill_shown_tree_later(/*even_hidden=*/true);
        return;
    }
    start_up_fill_pending_ = false;
    unshown_fill_version_.reset();
    bool shown = true;
    run_reported(dialogs(), "Could not read the notes from the database",
                 [&] { shown = pathwick::show_change(*tree_, store(), change); });
    // The rows alone cannot show it (another program wrote, a drag
    // reordered rows): what changed is read on the worker, the window
    // answering meanwhile.
    if (!shown) update_shown_tree_later(change);
    recheck_storage_notice();
}

void PathWickApp::update_shown_tree_later(const TreeChange& change) {
    const std::uint64_t generation = ++fill_generation_;
    unshown_fill_version_.reset();
    lock_wait_watch_.start();
    auto on_update = [this, generation, change](TreeUpdate update) {
        auto read = std::make_shared<TreeUpdate>(std::move(update));
        QMetaObject::invokeMethod(this,
                                  guarded("populate_tree",
                                          [this, generation, change, read] {
                                              take_shown_update(generation, change,
                                                                std::move(*read));
                                          }),
                                  Qt::QueuedConnection);
    };
    auto on_error = [this, generation](const std::string& message) {
        QMetaObject::invokeMethod(
            this,
            guarded("populate_tree",
                    [this, generation, message] { fail_shown_fill(generation, true, message); }),
            Qt::QueuedConnection);
    };
    store().tree_update_later(change.paths, change.added_group, std::move(on_update),
                              std::move(on_error));
}

void PathWickApp::take_shown_update(std::uint64_t generation, const TreeChange& change,
                                    TreeUpdate update) {
    if (update.whole) {
        take_shown_fill(generation, /*even_hidden=*/true, std::move(update.whole));
        return;
    }
    if (generation != fill_generation_) return;
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    start_up_fill_pending_ = false;
    if (!pathwick::show_update(*tree_, change, update.rows)) fill_shown_tree_later(true);
    recheck_storage_notice();
}

void PathWickApp::recheck_storage_notice() {
    // A write after the user fixed the file opened it again for writing.
    if (!storage_notice_.isEmpty()) {
        run_reported(dialogs(), "Could not ask the database",
                     [this] { check_notes_can_be_saved(); });
    }
}

void PathWickApp::refresh_shown_tree() {
    // The start-up read is still on its way: its rows are as new as a second
    // read's would be, and the show waits for them rather than for both.
    if (start_up_fill_pending_ && fill_generation_ == start_up_generation_) {
        lock_wait_watch_.start();
        return;
    }
    // Read on the worker: while another program holds the notes' lock, the
    // window answers and says that it waits, and the rows come once it lets go.
    fill_shown_tree_later();
}

void PathWickApp::fill_shown_tree_later(bool even_hidden) {
    const std::uint64_t generation = ++fill_generation_;
    // The start-up fill has not been seen yet: when nothing was stored since,
    // the rows read then are the ones a read now would give, and only the
    // data version is asked.
    const std::optional<std::uint64_t> unshown = std::exchange(unshown_fill_version_, {});
    lock_wait_watch_.start();
    auto on_rows = [this, generation, even_hidden](std::optional<TreeContents> contents) {
        auto rows = std::make_shared<std::optional<TreeContents>>(std::move(contents));
        QMetaObject::invokeMethod(
            this,
            guarded("populate_tree",
                    [this, generation, even_hidden, rows] {
                        take_shown_fill(generation, even_hidden, std::move(*rows));
                    }),
            Qt::QueuedConnection);
    };
    auto on_error = [this, generation, even_hidden](const std::string& message) {
        QMetaObject::invokeMethod(this,
                                  guarded("populate_tree",
                                          [this, generation, even_hidden, message] {
                                              fail_shown_fill(generation, even_hidden, message);
                                          }),
                                  Qt::QueuedConnection);
    };
    if (unshown) {
        store().tree_contents_if_changed_later(*unshown, std::move(on_rows), std::move(on_error));
        return;
    }
    store().tree_contents_later(
        [on_rows = std::move(on_rows)](TreeContents contents) { on_rows(std::move(contents)); },
        std::move(on_error));
}

bool PathWickApp::shown_fill_pending() const {
    return lock_wait_watch_.isActive();
}

void PathWickApp::take_shown_fill(std::uint64_t generation, bool even_hidden,
                                  std::optional<TreeContents> contents) {
    if (generation != fill_generation_) return;
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    // Hidden meanwhile: the tree stays empty until the next show reads it.
    if (!window_visible_ && !even_hidden) return;
    // Nothing stored since the start-up fill, which the tree holds.
    if (!contents) return;
    start_up_fill_pending_ = false;
    unshown_fill_version_.reset();
    tree_->note_model()->reset(std::move(*contents));
    recheck_storage_notice();
}

void PathWickApp::fail_shown_fill(std::uint64_t generation, bool even_hidden,
                                  const std::string& message) {
    if (generation != fill_generation_) return;
    const bool wanted = window_visible_ || even_hidden;
    if (NoteStore::is_lock_timeout(message) && wanted) {
        // Still held: the notice stays, and the read waits again.
        set_lock_wait_notice(true);
        fill_shown_tree_later(even_hidden);
        return;
    }
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    // Hidden meanwhile: the next show reads the tree again.
    if (!wanted) return;
    report_failed_request(dialogs(), "Could not read the notes from the database",
                          DbError(message));
}

void PathWickApp::watch_lock_waits() {
    // While a fill is on its way, whether the worker waits for another
    // program's lock; the line goes with the wait.
    lock_wait_watch_.setInterval(kLockWaitCheckMs);
    connect(&lock_wait_watch_, &QTimer::timeout, this,
            guarded("lock wait", [this] { set_lock_wait_notice(store().waiting_for_lock()); }));
}

void PathWickApp::set_lock_wait_notice(bool waiting) {
    if (waiting == lock_wait_notice_) return;
    lock_wait_notice_ = waiting;
    refresh_notices();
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

// Notes on file and folder paths: browse, create or edit, open, relink, delete.
#include "app/actions/file_path_note_actions.h"

#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "app/actions/browse_window.h"
#include "app/actions/failed_requests.h"
#include "app/actions/shown_tree.h"
#include "app/desktop/desktop_open.h"
#include "app/desktop/window_visibility.h"
#include "app/process/control_channel.h"
#include "app/process/relink_command.h"
#include "base/event_guard.h"
#include "db/note_store.h"
#include "ui/dialogs.h"
#include "ui/drag_drop_treeview.h"
#include "ui/main_window.h"
#include "ui/path_kind_lookup.h"
#include "ui/path_text.h"
#include "ui/stored_text.h"
#include "ui/tree_changes.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

QString could_not_open(const QString& path, const std::exception& reason) {
    return "Could not open '" + shown_path(path) + "':\n" + QString::fromStdString(reason.what());
}

QString does_not_exist(const QString& path) {
    return "The file or directory does not exist:\n" + shown_path(path);
}

}  // namespace

FilePathNoteActions::FilePathNoteActions(NoteStore& store, Dialogs& dialogs, MainWindow& window,
                                         DragDropTreeview& tree, PathKindLookup& path_kinds,
                                         ShownTree& shown, WindowVisibility& visibility,
                                         const ThemeColours& theme)
    : store_(store),
      dialogs_(dialogs),
      window_(window),
      tree_(tree),
      path_kinds_(path_kinds),
      shown_(shown),
      visibility_(visibility),
      theme_(theme) {}

void FilePathNoteActions::browse_filepath() {
    auto* browse = new BrowseWindow(*this, dialogs_, theme_, &window_);
    browse->show();
}

void FilePathNoteActions::create_edit_note(std::optional<QString> filepath, NoteQueue* queue) {
    // The path as stored when it comes from a row, as picked otherwise.
    SqlValue path;
    if (filepath) {
        // Another spelling of a stored path (on Windows) edits that path's note.
        const auto stored =
            run_reported(dialogs_, "Could not read the note for '" + shown_path(*filepath) + "'",
                         [&] { return store_.path_as_stored(path_bytes(*filepath)); });
        if (stored.failed()) return;
        path = stored.value();
    } else {
        const QModelIndex selected = first_selected_row(&tree_);
        if (!selected.isValid()) {
            dialogs_.warning("Warning", "Please select a filepath or browse for a new one.");
            return;
        }
        if (is_current_note_row(selected)) {
            dialogs_.warning("Warning",
                             "Please select a filepath. Current notes are edited with "
                             "\"Create/Edit Current Notes\".");
            return;
        }
        path = stored_path(selected);
    }

    const QString shown_path = shown_stored_path(path);
    const auto existing = run_reported(dialogs_, "Could not read the note for '" + shown_path + "'",
                                       [&] { return store_.find_note(path); });
    if (existing.failed()) return;
    const std::optional<std::string>& note = existing.value();
    const NoteEditing editing{"Edit Note", note ? from_stored(*note) : QString(),
                              QDir::toNativeSeparators(shown_path), queue};
    const bool saved = edit_note_until_saved(dialogs_, editing, [&](const QString& text) {
        return run_reported(dialogs_, "Could not save the note for '" + shown_path + "'",
                            [&] { store_.save_note(path, to_stored(text)); });
    });
    if (!saved) return;
    // Its identity is kept from now on, whether or not its row is in view.
    path_kinds_.look_up(path_text_of(path));
    // A find that the note no longer matches (or a new path never did) would
    // hide the row just saved: it stays shown until the find changes.
    tree_.keep_shown_in_find({path});
    shown_.show_change(TreeChange::of_paths({path}));
}

void FilePathNoteActions::open_containing_folder(const QString& path) {
    const QString folder = containing_folder(path);
    // The answer may come after the application has gone (a test's).
    const QPointer<FilePathNoteActions> self(this);
    show_in_folder(path, [self, folder](const std::exception& reason) {
        if (!self) return;
        run_guarded("Open Containing Folder",
                    [&] { self->dialogs_.warning("Error", could_not_open(folder, reason)); });
    });
}

void FilePathNoteActions::relink_selected_path() {
    const QModelIndex selected = first_selected_row(&tree_);
    if (!selected.isValid() || !selected.parent().isValid() || is_current_note_row(selected)) {
        dialogs_.warning("Warning", "Please select a filepath to relink.");
        return;
    }
    // Values only: the tree may be filled again while the picker waits.
    const SqlValue path = stored_path(selected);
    const QString filepath = row_values(selected).first;
    // The nearest folder that still exists is looked for off the GUI thread.
    path_kinds_.check_path(
        filepath,
        [this, path](const PathKindLookup::PathState& state) {
            run_guarded("Relink", [&] {
                // A folder that is gone was one when it was last seen, or
                // other noted paths lie under it.
                bool folder = state.is_dir;
                if (!state.exists) {
                    const auto as_folder =
                        run_reported(dialogs_, "Could not relink '" + shown_text(path) + "'",
                                     [&] { return store_.relinks_as_folder(path); });
                    if (as_folder.failed()) return;
                    folder = as_folder.value();
                }
                relink(path, state.nearest_folder, folder);
            });
        },
        true);
}

void FilePathNoteActions::relink(const SqlValue& path, const QString& start_folder, bool folder) {
    const std::optional<QString> target =
        dialogs_.pick_relink_target(&window_, start_folder, folder);
    if (!target || target->isEmpty()) return;
    relink_to(path, *target);
}

void FilePathNoteActions::relink_to(const SqlValue& path, const QString& target) {
    const QString shown_path = shown_text(path);
    const auto moved = run_reported(dialogs_, "Could not relink '" + shown_path + "'",
                                    [&] { return store_.relink(path, path_bytes(target)); });
    if (moved.failed()) return;
    if (!moved.value().done()) {
        dialogs_.warning("Warning",
                         relink_report(moved.value(), path_text_of(path), target).trimmed());
        return;
    }
    show_relinked(moved.value());
}

ControlOutcome FilePathNoteActions::relink_command(const QString& old_path,
                                                   const QString& new_path) {
    Relinked moved;
    ControlOutcome outcome;
    try {
        outcome = relink_in_store(store_, old_path, new_path, &moved);
    } catch (const std::exception& error) {
        return {false, "pathwick: cannot relink '" + readable_path(old_path) +
                           "': " + QString::fromUtf8(error.what()) + "\n"};
    }
    if (outcome.done) show_relinked(moved);
    return outcome;
}

void FilePathNoteActions::show_relinked(const Relinked& moved) {
    std::vector<SqlValue> paths;
    for (const auto& [from, to] : moved.moved) {
        paths.push_back(from);
        paths.push_back(to);
        // What is at the new place is what the note follows from now on.
        identities_kept_.remove(path_text_of(from));
        path_kinds_.look_up(path_text_of(to));
    }
    shown_.show_change(TreeChange::of_paths(std::move(paths)));
}

void FilePathNoteActions::take_seen(std::vector<std::pair<QString, FileIdentity>> identities,
                                    const QStringList& missing) {
    std::vector<std::pair<SqlValue, FileIdentity>> changed;
    for (auto& [path, identity] : identities) {
        const auto kept = identities_kept_.constFind(path);
        if (kept != identities_kept_.cend() && *kept == identity) continue;
        identities_kept_.insert(path, identity);
        changed.emplace_back(path_bytes(path), identity);
    }
    // Queued: a row shown never waits for a write.
    store_.remember_identities_later(std::move(changed));
    if (missing.isEmpty()) return;
    std::vector<SqlValue> paths;
    for (const QString& path : missing) paths.push_back(path_bytes(path));
    store_.identities_later(
        std::move(paths), [this, missing](std::vector<std::optional<FileIdentity>> found) {
            QMetaObject::invokeMethod(
                this,
                guarded("file identities",
                        [this, missing, found = std::move(found)] {
                            for (qsizetype i = 0; i < missing.size(); ++i) {
                                const auto& identity = found[static_cast<std::size_t>(i)];
                                if (identity) path_kinds_.find_moved(missing[i], *identity);
                            }
                        }),
                Qt::QueuedConnection);
        });
}

void FilePathNoteActions::open_notes_for(const QStringList& paths) {
    notes_to_open_.add(paths);
    visibility_.show_window();
    // After the command's own turn of the loop (the editor waits in a loop
    // of its own), and one path after another.
    if (!opening_notes_) {
        opening_notes_ = true;
        QTimer::singleShot(0, this, guarded("--note", [this] { open_next_note(); }));
    }
}

void FilePathNoteActions::open_next_note() {
    const std::optional<QString> next = notes_to_open_.take_next();
    if (!next) {
        opening_notes_ = false;
        tell_missing_paths_of_run();
        return;
    }
    const QString path = *next;
    // Asked off the GUI thread, as a double-click's check: the path may be
    // on a share that does not answer.
    path_kinds_.check_path(path, [this, path](const PathKindLookup::PathState& state) {
        run_guarded("--note", [&] {
            if (state.exists) {
                create_edit_note(path, &notes_to_open_);
            } else if (notes_to_open_.count() > 1) {
                missing_in_run_ << path;
            } else {
                dialogs_.warning("File Not Found", does_not_exist(path));
            }
        });
        QTimer::singleShot(0, this, guarded("--note", [this] { open_next_note(); }));
    });
}

// Fifty files that are gone give one box, after the notes of those that
// exist, not fifty boxes between them.
void FilePathNoteActions::tell_missing_paths_of_run() {
    if (missing_in_run_.isEmpty()) return;
    const QStringList missing = std::exchange(missing_in_run_, {});
    if (missing.size() == 1) {
        dialogs_.warning("File Not Found", does_not_exist(missing.front()));
        return;
    }
    constexpr qsizetype kListed = 10;
    QStringList lines;
    for (qsizetype i = 0; i < std::min(missing.size(), kListed); ++i) {
        lines << shown_path(missing[i]);
    }
    if (missing.size() > kListed) {
        lines << QString("and %1 more").arg(missing.size() - kListed);
    }
    dialogs_.warning(
        "File Not Found",
        QString("%1 of these files or directories do not exist:\n").arg(missing.size()) +
            lines.join('\n'));
}

void FilePathNoteActions::relink_selected_to_found(const QString& place) {
    const QModelIndex selected = first_selected_row(&tree_);
    if (!selected.isValid() || !selected.parent().isValid()) return;
    relink_to(stored_path(selected), place);
}

void FilePathNoteActions::on_double_click() {
    const QModelIndex selected = first_selected_row(&tree_);
    if (!selected.isValid() || !selected.parent().isValid()) return;
    const QString filepath = row_values(selected).first;
    // Asked off the GUI thread: a share that does not answer must not freeze
    // the window. The pointer shows the wait; the path opens when the answer
    // comes.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    path_kinds_.check_path(filepath, [this, filepath](const PathKindLookup::PathState& state) {
        QGuiApplication::restoreOverrideCursor();
        run_guarded("on_double_click", [&] {
            open_checked_path(filepath, state.exists, state.is_file || state.is_dir);
        });
    });
}

void FilePathNoteActions::open_checked_path(const QString& filepath, bool exists, bool openable) {
    try {
        if (!exists) {
            dialogs_.warning("File Not Found", does_not_exist(filepath));
            return;
        }
        if (openable) open_with_desktop(filepath);
    } catch (const std::exception& e) {
        std::cout << "Error in on_double_click: " << e.what() << std::endl;
        dialogs_.warning("Error", could_not_open(filepath, e));
    }
}

void FilePathNoteActions::delete_filepath() {
    const QModelIndex selected = first_selected_row(&tree_);
    if (!selected.isValid()) {
        dialogs_.warning("Warning", "Please select a filepath or Current note to delete.");
        return;
    }
    // A failed deletion has changed nothing: the tree stays as it is. Each
    // answer shows the tree as stored, as after any action.
    TreeChange change;
    if (is_current_note_row(selected)) {
        const std::int64_t note_id = current_note_number(selected);
        if (dialogs_.question("Confirm", "Are you sure you want to delete this Current note?")) {
            if (!run_reported(dialogs_, QString("Could not delete Current Note %1").arg(note_id),
                              [&] { store_.delete_Current_note(note_id); })) {
                return;
            }
            change.deleted_current_note = note_id;
        }
    } else {
        const SqlValue path = stored_path(selected);
        const QString filepath = shown_path(row_values(selected).first);
        if (dialogs_.question(
                "Confirm", "Are you sure you want to delete all notes for '" + filepath + "'?")) {
            if (!run_reported(dialogs_, "Could not delete the notes for '" + filepath + "'",
                              [&] { store_.delete_filepath(path); })) {
                return;
            }
            change.paths = {path};
        }
    }
    shown_.show_change(change);
}

}  // namespace pathwick

#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "db/note_rows.h"
#include "db/stored_value.h"
#include "ui/note_queue.h"

namespace pathwick {

class Dialogs;
class DragDropTreeview;
class MainWindow;
class NoteStore;
class PathKindLookup;
class ShownTree;
class WindowVisibility;
struct ControlOutcome;
struct ThemeColours;

// Notes on file and folder paths: browse, create or edit, open, relink, delete.
class FilePathNoteActions : public QObject {
  public:
    FilePathNoteActions(NoteStore& store, Dialogs& dialogs, MainWindow& window,
                        DragDropTreeview& tree, PathKindLookup& path_kinds, ShownTree& shown,
                        WindowVisibility& visibility, const ThemeColours& theme);

    void browse_filepath();
    // `queue`: the paths opening in turn that `filepath` was taken from.
    void create_edit_note(std::optional<QString> filepath = std::nullopt,
                          NoteQueue* queue = nullptr);
    // `pathwick --note` and a drop: shows the window and opens the note of
    // each path, one after another, after those still waiting; a path where
    // nothing exists gets a warning instead.
    void open_notes_for(const QStringList& paths);
    // A path row's "Open Containing Folder": the folder holding `path`, with
    // `path` selected where the file manager can; a failure in the "Error" box.
    void open_containing_folder(const QString& path);
    // "Relink…" on the selected path row: a file picked in the nearest folder
    // that still exists takes over its note and groups; for a folder, a
    // folder picked takes over its note and those of every path under it.
    void relink_selected_path();
    // A row's "Found at NEW — Relink": the selected path moves to `place`.
    void relink_selected_to_found(const QString& place);
    // The stored `path` (and what lies under it) moves to `target`, or a
    // warning says why not: the picker's answer, and a row's "Found at".
    void relink_to(const SqlValue& path, const QString& target);
    // `pathwick --relink OLD NEW` handed to this copy: done before it is
    // answered, the outcome's lines for the command to print.
    ControlOutcome relink_command(const QString& old_path, const QString& new_path);
    void on_double_click();
    void delete_filepath();
    // What the rows' lookups saw: identities kept (those that changed), and
    // for each missing path with a kept identity, a look for where it went.
    void take_seen(std::vector<std::pair<QString, FileIdentity>> identities,
                   const QStringList& missing);

  private:
    void open_next_note();
    void tell_missing_paths_of_run();
    void relink(const SqlValue& path, const QString& start_folder, bool folder);
    void show_relinked(const Relinked& moved);
    void open_checked_path(const QString& filepath, bool exists, bool openable);

    NoteStore& store_;
    Dialogs& dialogs_;
    MainWindow& window_;
    DragDropTreeview& tree_;
    PathKindLookup& path_kinds_;
    ShownTree& shown_;
    WindowVisibility& visibility_;
    const ThemeColours& theme_;
    // --note's paths still to open, and whether one is open now.
    NoteQueue notes_to_open_;
    bool opening_notes_ = false;
    // The paths of a run of several that turned out missing: told in one
    // box once the run is through, not one box each.
    QStringList missing_in_run_;
    // The identities kept in the database, as far as this copy wrote or read them.
    QHash<QString, FileIdentity> identities_kept_;
};

}  // namespace pathwick

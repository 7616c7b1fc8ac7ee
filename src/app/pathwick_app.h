#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/settings.h"
#include "db/database.h"
#include "db/stored_value.h"
#include "hotkey/hotkey_listener.h"
#include "ui/drag_drop_treeview.h"
#include "ui/note_queue.h"
#include "ui/theme.h"

class QApplication;
class QLineEdit;
class QLockFile;
class QSystemTrayIcon;

namespace pathwick {

class CommandResult;
class ControlServer;
struct ControlOutcome;
struct ControlRequest;
class Dialogs;
class HotkeyControl;
class MainWindow;
class PathKindLookup;
class TrayPresence;
struct TreeChange;
class CommandKey;

// What the program uses from outside, replaceable by tests.
struct StartupOptions {
    // Message boxes, prompts, pickers and the note dialog; Qt's when empty.
    std::unique_ptr<Dialogs> dialogs;
    // Makes hotkey listeners; the platform's backend when empty.
    std::function<std::unique_ptr<hotkey::HotkeyListener>()> make_listener;
    // The desktop's own key for "pathwick --toggle", offered where the
    // session has no global hotkey; GNOME's custom shortcuts when empty.
    std::function<std::unique_ptr<CommandKey>()> make_command_key;
    // Whether a tray host (XEmbed or StatusNotifier) is there; asks the bus and X when empty.
    std::function<bool()> system_tray_available;
    // Where `pathwick --toggle` and `--show` reach this copy; none when empty.
    QString control_socket;
    // The channel's lock, when the command that starts this copy claimed it
    // (claim_channel): this copy then listens on the channel for sure.
    std::shared_ptr<QLockFile> channel_claim;
    // Where this copy alone is reached (`--quit` ends every copy through
    // these), whether or not it holds the channel; none when empty.
    QString own_socket;
    // Started by --toggle, --show or --note with no copy running: show the
    // window at once, and open the notes of `notes_at_start`.
    bool show_window_at_start = false;
    QStringList notes_at_start;
    // Lines for the window from before start-up (a session bus that does not answer).
    QStringList notices;
    // The folder of the database and its backups; the platform's per-user
    // data folder when empty.
    std::string data_directory;
    // How soon a daily backup that failed is tried again (also at each show).
    int backup_retry_ms = 10 * 60 * 1000;
    // The real command line, for Qt's own options (-platform, -style, ...);
    // both must outlive the application. A bare program name when null.
    int* argc = nullptr;
    char** argv = nullptr;
};

// The application object: owns every piece of state for the life of the
// process, and its methods are what the user can do. Its constructor brings
// the program up hidden, with only its tray icon; `run` turns the main loop
// until "Exit".
class PathWickApp : public QObject, public DragReorderTarget {
    Q_OBJECT

  public:
    PathWickApp();
    explicit PathWickApp(StartupOptions options);
    ~PathWickApp() override;

    // Runs the main loop; returns the exit status once `quit_app` has left it.
    int run();
    void quit_app();

    // The window.
    void show_window();
    // Withdraws the window from screen and taskbar; the program runs on in the tray.
    void hide_window();
    void toggle_window();
    void cleanup(bool full = false);
    void on_minimize();
    void periodic_cleanup();
    // Waits until the day's backup, copied on a thread of its own after the
    // first fill or show of a day, has ended, if one runs.
    void finish_daily_backup();
    // `pathwick --restore FILE` handed to this copy: the notes of `file`
    // replace these (restore_backup), the tree shows them and the window
    // comes up; the lines for the command to print, or why it failed.
    ControlOutcome restore_notes(const QString& file);
    // The check a few seconds after start: with no tray at all, the window
    // is the only way in, so it shows once, with a line saying why.
    void check_for_tray();

    // "Set Hotkey" with what the hotkey entry holds.
    void set_hotkey();

    // The tree: a full read of it, and a change stored by an action shown
    // by its rows (a full read where the rows alone cannot show it).
    void populate_tree();
    void show_change(const TreeChange& change);
    // True from start-up until the first fill, read on the worker while the
    // main loop runs, is in the tree (or a later fill took its place).
    bool start_up_fill_pending() const { return start_up_fill_pending_; }
    // The refresh that show_window schedules: populate_tree, unless the
    // tree still holds the start-up fill and nothing was stored since.
    void refresh_shown_tree();
    // True while the fill that a show asked for is being read on the worker
    // (it may wait there for another program's lock).
    bool shown_fill_pending() const;
    // How many fills were asked for so far; a show's read that met another
    // program's lock past the busy timeout asks again.
    std::uint64_t fill_generation() const { return fill_generation_; }
    // A drag: `row` moves to `position` among the rows of `parent` (its own
    // parent), in the view; a file row in a group section has its group
    // written back.
    void move(const QModelIndex& row, const QModelIndex& parent, int position) override;
    void update_database(const QModelIndex& moved_row);

    // File-path notes.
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
    // The stored `path` (and what lies under it) moves to `target`, or a
    // warning says why not: the picker's answer, and a row's "Found at".
    void relink_to(const SqlValue& path, const QString& target);
    // `pathwick --relink OLD NEW` handed to this copy: done before it is
    // answered, the outcome's lines for the command to print.
    ControlOutcome relink_command(const QString& old_path, const QString& new_path);
    void on_double_click();
    void delete_filepath();

    // Groups.
    void create_new_group();
    void delete_group();
    void move_filepath();
    // The move window's "Move": the stored path leaves its group and joins
    // the group stored as `target`, or none. False when the move failed.
    bool move_to_group(const SqlValue& file_path, const std::optional<SqlValue>& target);

    // Current notes.
    void create_edit_Current_note();
    void add_Current_note();
    void edit_Current_note(std::int64_t note_id);

    // What the actions and the tests reach.
    NoteStore& store() { return database_->store(); }
    Dialogs& dialogs() { return *dialogs_; }
    PathKindLookup& path_kinds() { return *path_kinds_; }
    MainWindow* window() const { return window_.get(); }
    DragDropTreeview* tree() const { return tree_; }
    QLineEdit* hotkey_entry() const;
    QSystemTrayIcon* tray_icon() const;
    const ThemeColours& theme() const { return theme_; }
    bool window_visible() const { return window_visible_; }
    // The line under the hotkey bar while the tree waits for another
    // program that holds the notes' lock.
    static QString lock_wait_notice();

  private:
    void start_up();
    void find_data_directory();
    void open_database();
    // The day's copy of the database, once a day: at start-up, and at the
    // first show of a later day. Made on a thread and a connection of its
    // own, so that the window and the tray never wait for it.
    void back_up_once_a_day();
    // The day's copy has ended: `failure` is why it failed, empty when it did not.
    void take_backup_outcome(const std::string& failure);
    // Shows, or takes away, the line saying that notes cannot be saved.
    void check_notes_can_be_saved();
    void recheck_storage_notice();
    void open_next_note();
    void tell_missing_paths_of_run();
    void relink(const SqlValue& path, const QString& start_folder, bool folder);
    void show_relinked(const Relinked& moved);
    // What the rows' lookups saw: identities kept (those that changed), and
    // for each missing path with a kept identity, a look for where it went.
    void take_seen(std::vector<std::pair<QString, FileIdentity>> identities,
                   const QStringList& missing);
    void request_start_up_fill();
    // The tree's "Changed" column as the settings have it; the user's
    // choice in the headings' menu is written back to them.
    void show_changed_column_as_set();
    // The fill a show asks for, read on the worker; a newer fill or change
    // makes an older one's rows stale (fill_generation_).
    // `even_hidden`: the rows go in though the window is hidden meanwhile
    // (a change's fill; a show's is not wanted by a hidden window).
    void fill_shown_tree_later(bool even_hidden = false);
    // After another program wrote: what it added and `change`'s rows, read on
    // the worker, or the tree whole when it changed more.
    void update_shown_tree_later(const TreeChange& change);
    void take_shown_update(std::uint64_t generation, const TreeChange& change, TreeUpdate update);
    // `contents` is nothing when the tree still holds the rows a read gives.
    void take_shown_fill(std::uint64_t generation, bool even_hidden,
                         std::optional<TreeContents> contents);
    void fail_shown_fill(std::uint64_t generation, bool even_hidden, const std::string& message);
    void watch_lock_waits();
    void set_lock_wait_notice(bool waiting);
    // `--import` handed over by a command: merged on the worker, its rows
    // shown once it has committed, its report sent back to the command.
    void import_handed(const ControlRequest& request);
    // `--note PATH... --text TEXT` handed over: stored, answered once
    // committed, its rows shown.
    void store_handed(const ControlRequest& request);
    void merge_handed(const std::shared_ptr<CommandResult>& result,
                      const std::shared_ptr<const std::string>& text);
    void take_start_up_fill(TreeContents contents);
    void fail_start_up_fill(const QString& message);
    void load_settings();
    void start_hotkey();
    // Writes `typed` to the settings file; false, after an "Error" box, when that failed.
    bool store_hotkey_text(const QString& typed);
    void setup_ui();
    void connect_window_actions();
    void watch_window_events();
    void show_tray_icon();
    void open_checked_path(const QString& filepath, bool exists, bool openable);
    void prepare_refresh_after_show();
    void schedule_periodic_cleanup();
    bool close_open_dialogs();
    QString no_tray_notice() const;
    void refresh_notices();
    void listen_for_commands();
    void carry_out(const ControlRequest& request);
    // Why a `--quit` must wait: a dialog holds text the user typed, which
    // "Exit" would throw away unseen. Then the window and the dialog come
    // to the front. Empty when nothing would be lost.
    QString why_not_quit_now();

    // Declared in the order they must be made; destroyed in reverse: the
    // hotkey stops first, the window goes while the worker still answers,
    // and the worker finishes before the application object.
    std::unique_ptr<QApplication> owned_application_;  // only when none existed
    StartupOptions options_;
    std::string data_dir_;      // the data folder as the file system names it
    std::string backed_up_on_;  // the day of the last backup, as YYYY-MM-DD
    std::thread backup_;        // joined before the next and at the end
    std::unique_ptr<Database> database_;
    ThemeColours theme_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Dialogs> dialogs_;  // modal to the window
    Settings settings_;
    QString settings_file_;                 // the settings file, in full
    DragDropTreeview* tree_ = nullptr;      // owned by the window
    PathKindLookup* path_kinds_ = nullptr;  // colours the rows of the tree, which owns it
    bool window_visible_ = false;
    std::unique_ptr<TrayPresence> tray_;
    std::unique_ptr<HotkeyControl> hotkey_;
    ControlServer* control_server_ = nullptr;  // owned by this
    ControlServer* own_server_ = nullptr;      // owned by this
    // What the line under the hotkey bar says about saving notes; empty
    // when they can be saved.
    QString storage_notice_;
    // What it says about the last daily backup, when that failed.
    QString backup_notice_;
    bool no_tray_ = false;
    // The data version of the start-up fill, until the window is first shown
    // or the tree is refreshed or emptied.
    std::optional<std::uint64_t> unshown_fill_version_;
    bool start_up_fill_pending_ = false;
    // --note's paths still to open, and whether one is open now.
    NoteQueue notes_to_open_;
    bool opening_notes_ = false;
    // The paths of a run of several that turned out missing: told in one
    // box once the run is through, not one box each.
    QStringList missing_in_run_;
    // The identities kept in the database, as far as this copy wrote or read them.
    QHash<QString, FileIdentity> identities_kept_;
    int exit_code_ = 0;
    // The refresh that showing the window asks for; see show_window.
    QTimer refresh_after_show_;
    std::uint64_t fill_generation_ = 0;
    // fill_generation_ when the start-up read was asked for: unchanged while
    // no later fill took its place.
    std::uint64_t start_up_generation_ = 0;
    // Runs while a show's fill is on its way, asking whether it waits for
    // another program's lock; lock_wait_notice_ while the line says so.
    QTimer lock_wait_watch_;
    bool lock_wait_notice_ = false;
    // Imports handed over by commands that the worker has not finished.
    int imports_running_ = 0;
};

}  // namespace pathwick

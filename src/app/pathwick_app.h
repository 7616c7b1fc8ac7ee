#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/actions/current_note_actions.h"
#include "app/actions/file_path_note_actions.h"
#include "app/actions/group_actions.h"
#include "app/actions/shown_tree.h"
#include "app/desktop/desktop_presence.h"
#include "app/desktop/window_visibility.h"
#include "app/settings/settings.h"
#include "db/note_rows.h"
#include "db/stored_value.h"
#include "hotkey/hotkey_listener.h"
#include "ui/theme.h"

class QApplication;
class QLineEdit;
class QLockFile;
class QModelIndex;
class QSystemTrayIcon;

namespace pathwick {

class CommandResult;
class ControlServer;
struct ControlOutcome;
struct ControlRequest;
class Database;
class Dialogs;
class DragDropTreeview;
class MainWindow;
class NoteStore;
class NoteSync;
class PathKindLookup;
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

// The application object: the program's start-up and lifetime. It owns
// every piece of state for the life of the process, and the action classes
// that hold what they use; it wires the window's actions to them. Its
// constructor brings the program up hidden, with only its tray icon; `run`
// turns the main loop until "Exit".
class PathWickApp : public QObject {
    Q_OBJECT

  public:
    PathWickApp();
    explicit PathWickApp(StartupOptions options);
    ~PathWickApp() override;

    // Runs the main loop; returns the exit status once `quit_app` has left it.
    int run();
    void quit_app();

    // Waits until the day's backup, copied on a thread of its own after the
    // first fill or show of a day, has ended, if one runs.
    void finish_daily_backup();
    // `pathwick --restore FILE` handed to this copy: the notes of `file`
    // replace these (restore_backup), the tree shows them and the window
    // comes up; the lines for the command to print, or why it failed.
    ControlOutcome restore_notes(const QString& file);

    // A drag: `row` moves to `position` among the rows of `parent` (its own
    // parent), in the view; a file row in a group section has its group
    // written back.
    void move(const QModelIndex& row, const QModelIndex& parent, int position);
    void update_database(const QModelIndex& moved_row);

    // Where each action lives. The actions come with the window's contents,
    // built at the first of these, of the accessors below or of the shows:
    // a program that stays in the tray never builds them.
    FilePathNoteActions& file_notes();
    GroupActions& groups();
    CurrentNoteActions& current_notes();
    WindowVisibility& visibility() { return *visibility_; }
    DesktopPresence& presence() { return *presence_; }
    ShownTree& shown_tree() { return *shown_tree_; }
    // Shows the window: what most callers ask of visibility().
    void show_window();

    // What the actions and the tests reach.
    NoteStore& store();
    Dialogs& dialogs() { return *dialogs_; }
    PathKindLookup& path_kinds();
    MainWindow* window();
    DragDropTreeview* tree();
    QLineEdit* hotkey_entry();
    QSystemTrayIcon* tray_icon() const;
    const ThemeColours& theme() const { return theme_; }
    bool window_visible() const;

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
    // The tree's "Changed" column as the settings have it; the user's
    // choice in the headings' menu is written back to them.
    void show_changed_column_as_set();
    void fail_start_up_fill(const QString& message);
    // `--import` handed over by a command: merged on the worker, its rows
    // shown once it has committed, its report sent back to the command.
    void import_handed(const ControlRequest& request);
    // `--note PATH... --text TEXT` handed over: stored, answered once
    // committed, its rows shown.
    void store_handed(const ControlRequest& request);
    void merge_handed(const std::shared_ptr<CommandResult>& result,
                      const std::shared_ptr<const std::string>& text);
    void load_settings();
    // Syncing through "sync_folder", when the settings name one (note_sync.cpp).
    void start_sync();
    void make_presence();
    // What the tree shows and the window's showing and hiding, before the
    // window's contents.
    void make_shown_tree();
    // Builds the window's contents and the actions over them once, with the
    // start-up fill's rows when they came before; nothing when they are
    // built already.
    void setup_ui();
    // The action classes over the window's tree, once the window holds one.
    void make_actions();
    void connect_window_actions();
    bool close_open_dialogs();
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
    // Before the database: the worker finishes the passes queued on it
    // before the sync that queued them goes.
    std::unique_ptr<NoteSync> sync_;
    QString sync_notice_;
    // Made at start-up (make_shown_tree) and over the window's tree
    // (make_actions); they go after the database, whose worker answers them
    // until it finishes.
    std::unique_ptr<ShownTree> shown_tree_;
    std::unique_ptr<WindowVisibility> visibility_;
    std::unique_ptr<FilePathNoteActions> file_notes_;
    std::unique_ptr<GroupActions> groups_;
    std::unique_ptr<CurrentNoteActions> current_notes_;
    std::unique_ptr<Database> database_;
    ThemeColours theme_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Dialogs> dialogs_;  // modal to the window
    Settings settings_;
    QString settings_file_;                      // the settings file, in full
    DragDropTreeview* tree_ = nullptr;           // owned by the window; null until setup_ui
    PathKindLookup* path_kinds_ = nullptr;       // colours the rows of the tree, which owns it
    std::unique_ptr<DesktopPresence> presence_;  // the tray and the hotkey
    ControlServer* control_server_ = nullptr;    // owned by this
    ControlServer* own_server_ = nullptr;        // owned by this
    // What the line under the hotkey bar says about saving notes; empty
    // when they can be saved.
    QString storage_notice_;
    // What it says about the last daily backup, when that failed.
    QString backup_notice_;
    int exit_code_ = 0;
    // Imports handed over by commands that the worker has not finished.
    int imports_running_ = 0;
};

}  // namespace pathwick

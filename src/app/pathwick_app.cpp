#include "app/pathwick_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <iostream>
#include <stdexcept>

#include "app/desktop/memory_reclaim.h"
#include "app/note_sync.h"
#include "app/notes_files/daily_backup.h"
#include "app/notes_files/data_directory.h"
#include "app/notes_files/notes_import.h"
#include "app/process/control_channel.h"
#include "app/settings/session_hotkey.h"
#include "base/event_guard.h"
#include "db/database.h"
#include "db/db_error.h"
#include "db/file_access.h"
#include "db/note_store.h"
#include "ui/dialogs.h"
#include "ui/drag_drop_treeview.h"
#include "ui/main_window.h"
#include "ui/path_kind_lookup.h"
#include "ui/path_text.h"
#include "ui/qt_dialogs.h"
#include "ui/tree_changes.h"

namespace pathwick {
namespace {

// While a dialog's own wait is still on the stack, "Exit" looks again this soon.
constexpr int kQuitRetryMs = 10;

// QApplication keeps references to these for its whole life.
int g_argc = 1;
char g_program_name[] = "pathwick";
char* g_argv[] = {g_program_name, nullptr};

std::unique_ptr<QApplication> make_application_if_needed(const StartupOptions& options) {
    QCoreApplication::setOrganizationName("Tessilune");
    QCoreApplication::setApplicationName("pathwick");
    if (QCoreApplication::instance()) return nullptr;
    auto application = options.argc && options.argv
                           ? std::make_unique<QApplication>(*options.argc, options.argv)
                           : std::make_unique<QApplication>(g_argc, g_argv);
    // The program lives in the tray: hiding its last window must not end it.
    application->setQuitOnLastWindowClosed(false);
    return application;
}

}  // namespace

PathWickApp::PathWickApp() : PathWickApp(StartupOptions{}) {}

PathWickApp::PathWickApp(StartupOptions options)
    : owned_application_(make_application_if_needed(options)), options_(std::move(options)) {
    if (!options_.make_listener) options_.make_listener = make_session_listener;
    if (!options_.make_command_key) {
        options_.make_command_key = [] {
            return make_desktop_command_key(QCoreApplication::applicationFilePath());
        };
    }
    start_up();
}

PathWickApp::~PathWickApp() {
    finish_daily_backup();
}

NoteStore& PathWickApp::store() {
    return database_->store();
}

QSystemTrayIcon* PathWickApp::tray_icon() const {
    return presence_ ? presence_->tray_icon() : nullptr;
}

bool PathWickApp::window_visible() const {
    return visibility_ && visibility_->window_visible();
}

void PathWickApp::show_window() {
    visibility_->show_window();
}

void PathWickApp::start_up() {
    window_ = std::make_unique<MainWindow>();
    dialogs_ = options_.dialogs ? std::move(options_.dialogs)
                                : std::make_unique<QtDialogs>(window_.get(), theme_);

    // Before the tray icon shows: whoever sees the icon can reach this copy.
    // Commands wait for the main loop, when everything below is in place.
    listen_for_commands();

    find_data_directory();
    open_database();

    set_background(window_.get(), theme_.bg_color);

    load_settings();
    make_shown_tree();
    make_presence();
    presence_->start_hotkey(options_.make_listener, options_.make_command_key, data_dir_);
    presence_->show_tray_icon(options_.system_tray_available);
    // The first fill is read on the worker: the icon docks as soon as the
    // main loop runs, whatever the number of notes. The day's backup starts
    // once the fill is in, so as not to compete with either. The window's
    // contents wait for the first show (setup_ui): most starts only dock.
    shown_tree_->request_start_up_fill(
        [this] { back_up_once_a_day(); },
        [this](const QString& message) { fail_start_up_fill(message); });
    start_sync();

    visibility_->hide_window();

    visibility_->watch_window_events();
    visibility_->schedule_periodic_cleanup();
}

void PathWickApp::find_data_directory() {
    const std::string data_dir =
        options_.data_directory.empty() ? data_directory() : options_.data_directory;
    make_private_directory(data_dir);
    data_dir_ = data_dir;
}

void PathWickApp::open_database() {
    database_ = std::make_unique<Database>(database_file(data_dir_));
    try {
        database_->create_schema();
    } catch (const DbError& error) {
        throw DbError("cannot open the database " + database_file(data_dir_) + ": " + error.what());
    }
    check_notes_can_be_saved();
}

// A database that opens for reading only still shows every note; the user
// learns at once that nothing typed now could be stored, and why.
void PathWickApp::check_notes_can_be_saved() {
    QString line;
    if (database_->read_only()) {
        std::string reason = why_not_writable(database_->path());
        if (reason.empty()) reason = "the database opened for reading only";
        line = QString("Notes cannot be saved: %1. Once that is fixed, saving works again.")
                   .arg(QString::fromStdString(reason));
    }
    if (line == storage_notice_) return;
    storage_notice_ = line;
    if (!line.isEmpty()) std::cout << line.toStdString() << std::endl;
    if (window_) refresh_notices();
}

void PathWickApp::back_up_once_a_day() {
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    if (today == backed_up_on_) return;
    backed_up_on_ = today;
    finish_daily_backup();
    backup_ = std::thread([this, folder = data_dir_, today] {
        std::string failure;
        try {
            Database database(database_file(folder));
            failure = back_up_for_the_day(database, folder, today);
        } catch (const std::exception& error) {
            failure = error.what();
            std::cerr << "pathwick: the daily backup failed: " << failure << std::endl;
        }
        // The copy's connection is closed by now and its pages are free: they
        // go back to the system at once, as a hide's do, instead of staying
        // with the allocator until the next cleanup (a hide while the copy
        // ran trimmed before they were freed).
        return_free_memory_to_system();
        // Joined before this object goes: the call is queued while it lives.
        QMetaObject::invokeMethod(
            this, guarded("daily backup", [this, failure] { take_backup_outcome(failure); }),
            Qt::QueuedConnection);
    });
}

// A failure is said in the window and tried again later the same day: at
// the next show, and after a while for a window that stays hidden.
void PathWickApp::take_backup_outcome(const std::string& failure) {
    QString line;
    if (!failure.empty()) {
        const int retry_ms = options_.backup_retry_ms;
        const QString when = retry_ms >= 60000 ? QString("%1 minutes").arg(retry_ms / 60000)
                                               : QString("%1 seconds").arg(retry_ms / 1000.0);
        line = QString(
                   "The daily backup failed: %1. It is tried again in %2 and each time the "
                   "window is shown.")
                   .arg(QString::fromStdString(failure), when);
        backed_up_on_.clear();
        QTimer::singleShot(retry_ms, this,
                           guarded("daily backup", [this] { back_up_once_a_day(); }));
    }
    if (line == backup_notice_) return;
    backup_notice_ = line;
    if (window_) refresh_notices();
}

void PathWickApp::finish_daily_backup() {
    if (backup_.joinable()) backup_.join();
}

ControlOutcome PathWickApp::restore_notes(const QString& file) {
    ControlOutcome outcome;
    try {
        outcome.text =
            QString::fromStdString(restore_backup(*database_, data_dir_, path_bytes(file)));
        outcome.done = true;
    } catch (const std::exception& error) {
        outcome.text = QString("pathwick: cannot restore %1: %2\n")
                           .arg(readable_path(file), QString::fromStdString(error.what()));
        return outcome;
    }
    // This connection's own commit leaves the data version as it was: the
    // tree is read again whole, on the worker, whatever it held (the show's
    // refresh, which no start-up fill on its way stands in for).
    shown_tree_->forget_start_up_fill();
    visibility_->show_window();
    return outcome;
}

int PathWickApp::run() {
    // The window manager's close button only hides: the program lives on in the tray.
    connect(window_.get(), &MainWindow::close_requested, this,
            guarded("hide_window", [this] { visibility_->hide_window(); }));
    window_->intercept_close_requests();
    if (options_.show_window_at_start) {
        QTimer::singleShot(0, this, guarded("show_window", [this] {
                               visibility_->show_window();
                               if (!options_.notes_at_start.isEmpty()) {
                                   file_notes().open_notes_for(options_.notes_at_start);
                               }
                           }));
    }
    QApplication::exec();
    return exit_code_;
}

bool PathWickApp::close_open_dialogs() {
    bool closed_any = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible()) {
            dialog->reject();
            closed_any = true;
        }
    }
    return closed_any;
}

void PathWickApp::quit_app() {
    // A dialog's wait is a nested event loop; leaving the main loop would not
    // end it. Close every dialog and let the action that opened it unwind
    // (its own requests still reach the worker), then stop for real.
    if (close_open_dialogs() || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(kQuitRetryMs, this, guarded("quit_app", [this] { quit_app(); }));
        return;
    }
    database_->close();
    presence_->hide_tray();
    QCoreApplication::exit(0);
}

// The settings file is the one in the working directory at start-up, named
// in full: the box and the tooltip say which file that is, and "Set Hotkey"
// writes there even if the working directory changes.
void PathWickApp::load_settings() {
    settings_file_ = QDir::current().absoluteFilePath(kSettingsFileName);
    settings_ = Settings::read(settings_file_.toStdString());
}

void PathWickApp::make_presence() {
    // The tray and the hotkey reach the window's visibility only once the
    // main loop runs.
    presence_ = std::make_unique<DesktopPresence>(
        *window_, dialogs(), settings_, settings_file_,
        DesktopPresence::Hooks{
            .show_window = [this] { visibility_->show_window(); },
            .toggle_window = [this] { visibility_->toggle_window(); },
            .quit = [this] { quit_app(); },
            .notices_changed = [this] { refresh_notices(); },
        });
}

void PathWickApp::refresh_notices() {
    // Not built yet: setup_ui shows them.
    if (!tree_) return;
    QStringList lines = options_.notices;
    if (!storage_notice_.isEmpty()) lines << storage_notice_;
    if (!backup_notice_.isEmpty()) lines << backup_notice_;
    if (!sync_notice_.isEmpty()) lines << sync_notice_;
    if (presence_) lines << presence_->notices();
    if (shown_tree_ && shown_tree_->waits_for_lock()) lines << ShownTree::lock_wait_notice();
    if (imports_running_ > 0)
        lines << QStringLiteral("Importing notes for pathwick --import\u2026");
    window_->set_notices(lines);
}

void PathWickApp::carry_out(const ControlRequest& request) {
    switch (request.command) {
        case ControlCommand::toggle:
            visibility_->toggle_window();
            break;
        case ControlCommand::show:
            visibility_->show_window();
            break;
        case ControlCommand::note:
            file_notes().open_notes_for(request.paths);
            break;
        case ControlCommand::quit:
            quit_app();
            break;
        case ControlCommand::import_notes:
            import_handed(request);
            break;
        case ControlCommand::store_note:
            store_handed(request);
            break;
        case ControlCommand::restore:
        case ControlCommand::relink:
            // Carried out before it is answered (listen_for_commands).
            break;
    }
}

QString PathWickApp::why_not_quit_now() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        bool typed = false;
        for (const QPlainTextEdit* text : dialog->findChildren<QPlainTextEdit*>()) {
            typed = typed || text->document()->isModified();
        }
        for (const QTextEdit* text : dialog->findChildren<QTextEdit*>()) {
            typed = typed || text->document()->isModified();
        }
        for (const QLineEdit* line : dialog->findChildren<QLineEdit*>()) {
            typed = typed || line->isModified();
        }
        if (!typed) continue;
        visibility_->show_window();
        dialog->raise();
        dialog->activateWindow();
        return QString("\"%1\" holds typed text").arg(dialog->windowTitle());
    }
    return {};
}

void PathWickApp::listen_for_commands() {
    const auto make_server = [this] {
        auto* server = new ControlServer(this);
        connect(server, &ControlServer::command_received, this,
                [this](const ControlRequest& request) {
                    run_guarded("control command", [this, &request] { carry_out(request); });
                });
        server->set_refusal([this](const ControlRequest& request) {
            QString why;
            if (request.command == ControlCommand::quit) {
                run_guarded("control command", [this, &why] { why = why_not_quit_now(); });
            }
            return why;
        });
        server->set_restore([this](const ControlRequest& request) {
            ControlOutcome outcome{false, "pathwick: the restore failed\n"};
            run_guarded("restore", [this, &request, &outcome] {
                outcome = restore_notes(request.paths.value(0));
            });
            return outcome;
        });
        server->set_relink([this](const ControlRequest& request) {
            ControlOutcome outcome{false, "pathwick: the relink failed\n"};
            run_guarded("relink", [this, &request, &outcome] {
                outcome =
                    file_notes().relink_command(request.paths.value(0), request.paths.value(1));
            });
            return outcome;
        });
        return server;
    };
    if (!options_.own_socket.isEmpty()) {
        own_server_ = make_server();
        own_server_->listen(options_.own_socket);
    }
    if (options_.control_socket.isEmpty()) return;
    control_server_ = make_server();
    // Only the first copy listens; a second one runs on without. A copy that
    // a command started holds the channel's lock already.
    control_server_->listen(options_.control_socket, std::move(options_.channel_claim));
}

void PathWickApp::import_handed(const ControlRequest& request) {
    ++imports_running_;
    refresh_notices();
    merge_handed(request.result, std::make_shared<std::string>(request.text.toStdString()));
}

void PathWickApp::merge_handed(const std::shared_ptr<CommandResult>& result,
                               const std::shared_ptr<const std::string>& text) {
    // Parsed and merged on the worker: the window answers throughout, and a
    // show meanwhile reads the rows behind the merge.
    const auto back_here = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, guarded("import", std::move(work)), Qt::QueuedConnection);
    };
    const auto done = [this] {
        --imports_running_;
        refresh_notices();
    };
    store().merge_tables_later(
        [text] { return read_export(*text); },
        [this, result, back_here, done](MergeReport report) {
            auto made = std::make_shared<MergeReport>(std::move(report));
            back_here([this, result, made, done] {
                done();
                // Every section may have changed: the tree is read again,
                // off the GUI thread, when it is shown.
                if (window_visible()) shown_tree_->fill_shown_tree_later();
                if (!result) return;
                for (const std::string& line : merge_report_lines(*made))
                    result->say(QString::fromStdString(line));
                result->finish();
            });
        },
        [this, result, text, back_here, done](const std::string& message) {
            back_here([this, result, text, message, done] {
                // Another program holds the lock beyond the busy timeout:
                // tried again for as long as the command waits for it.
                if (NoteStore::is_lock_timeout(message) && result && result->command_waits()) {
                    merge_handed(result, text);
                    return;
                }
                done();
                if (result) result->finish(QString::fromStdString(message));
            });
        });
}

void PathWickApp::store_handed(const ControlRequest& request) {
    std::vector<SqlValue> paths;
    try {
        for (const QString& path : request.paths)
            paths.push_back(store().path_as_stored(path_bytes(path)));
        store().save_note_of_each(paths, request.text.toStdString());
    } catch (const std::exception& error) {
        if (request.result) request.result->finish(QString::fromUtf8(error.what()));
        return;
    }
    // Committed: the command may end while the rows are shown.
    if (request.result) request.result->finish();
    tree()->keep_shown_in_find(paths);
    shown_tree_->show_change(TreeChange::of_paths(paths));
}

}  // namespace pathwick

// Staying reachable on any desktop: a tray host that comes after pathwick, no
// tray at all, and `pathwick --toggle`, `--show`, `--note` and `--quit` from
// the command line.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <iostream>

#include "app/control_channel.h"
#include "app/hotkey_control.h"
#include "app/pathwick_app.h"
#include "app/tray_presence.h"
#include "base/event_guard.h"
#include "ui/main_window.h"

namespace pathwick {

// Names only what works in this session: the hotkey when one is registered.
QString PathWickApp::no_tray_notice() const {
    // The hotkey is named only when it is active and has no notice: an active hotkey with a notice
    // pending is left out, so the text then offers "pathwick --toggle" alone.
    const bool hotkey_works = hotkey_->active() && hotkey_->notice().isEmpty();
    return QString(
               "No system tray was found: closing this window hides pathwick, and %1"
               "\"pathwick --toggle\" shows it again.")
        .arg(hotkey_works ? "the hotkey or " : "");
}

// Needs window_ and hotkey_ to exist already, as both are used unchecked. The handlers are
// connected before dock() at the end, so no signal sent while docking is missed.
void PathWickApp::show_tray_icon() {
    tray_ = std::make_unique<TrayPresence>(options_.system_tray_available, *window_);
    tray_->load_icon(*window_);
    tray_->set_hotkey_notice(hotkey_->notice());
    connect(tray_.get(), &TrayPresence::show_window_chosen, this,
            guarded("show_window", [this] { show_window(); }));
    connect(tray_.get(), &TrayPresence::exit_chosen, this,
            guarded("quit_app", [this] { quit_app(); }));
    connect(tray_.get(), &TrayPresence::toggle_chosen, this,
            guarded("toggle_window", [this] { toggle_window(); }));
    // The window stays as it is: the user may be working in it.
    connect(tray_.get(), &TrayPresence::tray_found, this, guarded("check_for_tray", [this] {
                no_tray_ = false;
                refresh_notices();
            }));
    connect(tray_.get(), &TrayPresence::tray_missing, this, guarded("check_for_tray", [this] {
                // The signal may come more than once: no_tray_ lets the first one print the line
                // and add the notice, while each later one only shows the window. A tray found in
                // between clears the flag, so the next loss is told again.
                if (!no_tray_) {
                    no_tray_ = true;
                    std::cout << no_tray_notice().toStdString() << std::endl;
                    refresh_notices();
                }
                show_window();
            }));
    tray_->dock();
}

// Valid only after show_tray_icon(), which makes tray_.
void PathWickApp::check_for_tray() {
    tray_->check_for_tray();
}

// Rebuilds the whole list from the current state, so a caller changes its own flag or text first
// and then calls this. Working on a copy keeps the start-up lines in options_.notices for the next
// call.
void PathWickApp::refresh_notices() {
    QStringList lines = options_.notices;
    if (!storage_notice_.isEmpty()) lines << storage_notice_;
    if (!backup_notice_.isEmpty()) lines << backup_notice_;
    if (!sync_notice_.isEmpty()) lines << sync_notice_;
    // hotkey_ may still be null here, but no_tray_notice() below does not check it: no_tray_ must
    // stay false until hotkey_ is made.
    if (hotkey_ && !hotkey_->notice().isEmpty()) lines << hotkey_->notice();
    if (no_tray_) lines << no_tray_notice();
    if (lock_wait_notice_) lines << lock_wait_notice();
    // A count, not a flag, as imports can overlap: with two running, the first to finish leaves 1
    // and the line stays.
    if (imports_running_ > 0)
        lines << QStringLiteral("Importing notes for pathwick --import\u2026");
    window_->set_notices(lines);
}

QString PathWickApp::lock_wait_notice() {
    return QStringLiteral(
        "Waiting for another program that is writing the notes\u2026 the rows come when it is "
        "done");
}

void PathWickApp::carry_out(const ControlRequest& request) {
    switch (request.command) {
        case ControlCommand::toggle:
            toggle_window();
            break;
        case ControlCommand::show:
            show_window();
            break;
        case ControlCommand::note:
            open_notes_for(request.paths);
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

// Returns an empty string when quitting may go on, otherwise the reason for the first visible
// dialog with edited text. Text that the program put in with setText() or setPlainText() does not
// count as modified.
QString PathWickApp::why_not_quit_now() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        bool typed = false;
        // The three editor classes are searched one by one, since none of them derives from
        // another.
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
        // The main window comes up first, so that the dialog raised after it ends on top.
        show_window();
        dialog->raise();
        dialog->activateWindow();
        return QString("\"%1\" holds typed text").arg(dialog->windowTitle());
    }
    return {};
}

void PathWickApp::listen_for_commands() {
    // Both sockets get a server with the same handlers; `this` as parent owns them.
    const auto make_server = [this] {
        auto* server = new ControlServer(this);
        connect(server, &ControlServer::command_received, this,
                [this](const ControlRequest& request) {
                    run_guarded("control command", [this, &request] { carry_out(request); });
                });
        server->set_refusal([this](const ControlRequest& request) {
            QString why;
            // Only quit can be refused; for other commands the empty string lets them through.
            if (request.command == ControlCommand::quit) {
                run_guarded("control command", [this, &why] { why = why_not_quit_now(); });
            }
            return why;
        });
        server->set_restore([this](const ControlRequest& request) {
            // Starts as the failure answer, which stands if restore_notes() throws before the
            // assignment.
            ControlOutcome outcome{false, "pathwick: the restore failed\n"};
            run_guarded("restore", [this, &request, &outcome] {
                outcome = restore_notes(request.paths.value(0));
            });
            return outcome;
        });
        server->set_relink([this](const ControlRequest& request) {
            ControlOutcome outcome{false, "pathwick: the relink failed\n"};
            run_guarded("relink", [this, &request, &outcome] {
                // value() gives an empty string for a path the request lacks, where at() would
                // need it to exist.
                outcome = relink_command(request.paths.value(0), request.paths.value(1));
            });
            return outcome;
        });
        return server;
    };
    if (!options_.own_socket.isEmpty()) {
        own_server_ = make_server();
        own_server_->listen(options_.own_socket);
    }
    // Without a control socket control_server_ is not set here, so its users must check it for
    // null.
    if (options_.control_socket.isEmpty()) return;
    control_server_ = make_server();
    // Only the first copy listens; a second one runs on without. A copy that
    // a command started holds the channel's lock already.
    control_server_->listen(options_.control_socket, std::move(options_.channel_claim));
}

}  // namespace pathwick

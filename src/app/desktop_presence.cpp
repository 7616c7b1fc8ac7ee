// Staying reachable on any desktop: a tray host that comes after pathwick, no
// tray at all, and `pathwick --toggle` / `--show` from the command line.
#include <QDBusConnection>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <iostream>

#include "app/control_channel.h"
#include "app/pathwick_app.h"
#include "app/status_notifier_watch.h"
#include "app/xembed_tray_probe.h"
#include "base/event_guard.h"
#include "ui/main_window.h"

namespace pathwick {
namespace {

// Long enough for a tray host started with the session to be up.
constexpr int kTrayCheckDelayMs = 3000;

}  // namespace

// Names only what works in this session: the hotkey when one is registered.
QString PathWickApp::no_tray_notice() const {
    const bool hotkey_works = listener && hotkey_notice_.isEmpty();
    return QString(
               "No system tray was found: closing this window hides pathwick, and %1"
               "\"pathwick --toggle\" shows it again.")
        .arg(hotkey_works ? "the hotkey or " : "");
}

void PathWickApp::watch_for_tray_hosts() {
    tray_watch_ = new StatusNotifierWatch(this);
    connect(tray_watch_, &StatusNotifierWatch::host_appeared, this, guarded("setup_tray", [this] {
                if (!tray_icon) setup_tray();
            }));
    QTimer::singleShot(kTrayCheckDelayMs, this,
                       guarded("check_for_tray", [this] { check_for_tray(); }));
}

bool PathWickApp::tray_host_present() const {
    if (options_.system_tray_available) return options_.system_tray_available();
#ifdef _WIN32
    // Windows' notification area: neither a StatusNotifier host nor XEmbed.
    return QSystemTrayIcon::isSystemTrayAvailable();
#else
    return tray_watch_->host_present() || xembed_tray_present();
#endif
}

// Qt settles once per process, with the first icon, whether icons go to a
// StatusNotifier host or to an XEmbed tray. With a session bus but no host of
// either kind yet, the icon waits for one, so that a StatusNotifier host that
// comes later (a login race) gets it. Without a bus only XEmbed is possible,
// and Qt docks such an icon whenever a tray appears.
void PathWickApp::setup_tray_once_a_host_is_there() {
    if (!QDBusConnection::sessionBus().isConnected() || tray_host_present()) {
        setup_tray();
        return;
    }
    // Off X (Wayland) only a StatusNotifier host can come; its watcher says so.
    // On X the server tells when an XEmbed tray takes its selection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* xembed_watch = new XembedTrayWatch(this);
    connect(xembed_watch, &XembedTrayWatch::tray_appeared, this,
            guarded("setup_tray", [this, xembed_watch] {
                xembed_watch->deleteLater();
                if (!tray_icon) setup_tray();
            }));
}

void PathWickApp::check_for_tray() {
    if (tray_host_present()) return;
    if (!no_tray_) {
        no_tray_ = true;
        std::cout << no_tray_notice().toStdString() << std::endl;
        refresh_notices();
    }
    show_window();
}

void PathWickApp::refresh_notices() {
    QStringList lines = options_.notices;
    if (!storage_notice_.isEmpty()) lines << storage_notice_;
    if (!hotkey_notice_.isEmpty()) lines << hotkey_notice_;
    if (no_tray_) lines << no_tray_notice();
    root->set_notices(lines);
}

void PathWickApp::listen_for_commands() {
    if (options_.control_socket.isEmpty()) return;
    control_server_ = new ControlServer(this);
    connect(control_server_, &ControlServer::command_received, this,
            [this](ControlCommand command) {
                run_guarded("control command", [this, command] {
                    if (command == ControlCommand::toggle) {
                        toggle_window();
                    } else {
                        show_window();
                    }
                });
            });
    // Only the first copy listens; a second one runs on without.
    control_server_->listen(options_.control_socket);
}

}  // namespace pathwick

#include "app/desktop/tray_presence.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "app/desktop/status_notifier_watch.h"
#include "app/desktop/xembed_tray_probe.h"
#include "base/event_guard.h"

namespace pathwick {
namespace {

// How long an XEmbed tray waits for a StatusNotifier host to follow it, with
// no watcher on the bus, and with one.
constexpr int kHostAfterXembedMs = 500;
constexpr int kHostAfterWatcherMs = 3000;

}  // namespace

bool TrayPresence::platform_host_present() const {
    return host_watch_->host_present() || xembed_tray_present();
}

// Qt settles once per process, with the first icon, whether icons go to a
// StatusNotifier host or to an XEmbed tray, and it takes StatusNotifier only
// when the session's watcher has a host registered. So with a session bus the
// icon waits for such a host; an XEmbed tray gets it only when no host comes
// soon after the tray (xfce4-panel takes the XEmbed selection a few
// milliseconds before its host registers). Without a bus only XEmbed is
// possible, and Qt docks such an icon whenever a tray appears.
void TrayPresence::dock() {
    host_watch_ = new StatusNotifierWatch(this);
    connect(host_watch_, &StatusNotifierWatch::host_appeared, this,
            guarded("setup_tray", [this] { tray_appeared(); }));
    xembed_wait_.setSingleShot(true);
    connect(&xembed_wait_, &QTimer::timeout, this, guarded("setup_tray", [this] {
        if (!icon_ && xembed_tray_present()) tray_appeared();
    }));
    schedule_tray_check();

    if (!QDBusConnection::sessionBus().isConnected() || host_watch_->host_present()) {
        show_icon();
        return;
    }
    // Off X (Wayland) only a StatusNotifier host can come; its watcher says so.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    watch_for_xembed_tray();
    if (xembed_tray_present()) {
        // An XEmbed tray alone (trayer, an older panel) has the icon at once.
        if (!host_watch_->watcher_present()) {
            show_icon();
        } else {
            xembed_tray_seen();
        }
    }
}

void TrayPresence::xembed_tray_seen() {
    if (!icon_ && host_watch_ && QDBusConnection::sessionBus().isConnected()) {
        // A host that registers meanwhile makes the icon at once; the timer
        // gives up on one. A watcher on the bus promises a host (kded5 waits
        // for plasmashell), so it is waited for longer.
        if (!xembed_wait_.isActive()) {
            xembed_wait_.start(host_watch_->watcher_present() ? kHostAfterWatcherMs
                                                              : kHostAfterXembedMs);
        }
        return;
    }
    tray_appeared();
}

// Linux shows the line in the tooltip and the window's notice line only.
void TrayPresence::announce_hotkey_notice() {}

}  // namespace pathwick

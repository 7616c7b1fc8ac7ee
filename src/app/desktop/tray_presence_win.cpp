#include "app/desktop/tray_presence.h"

#include <QSystemTrayIcon>

namespace pathwick {

bool TrayPresence::platform_host_present() const {
    // Windows' notification area: neither a StatusNotifier host nor XEmbed.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayPresence::dock() {
    // Windows' notification area takes the icon whenever it is there.
    schedule_tray_check();
    show_icon();
}

void TrayPresence::xembed_tray_seen() {
    tray_appeared();
}

void TrayPresence::announce_hotkey_notice() {
    // Windows sends a program's standard output nowhere, and its tooltips are
    // seldom read: say once, at start-up, that the hotkey does not work.
    if (!hotkey_notice_.isEmpty()) {
        icon_->showMessage("pathwick", hotkey_notice_, QSystemTrayIcon::Warning);
    }
}

}  // namespace pathwick

#pragma once

// Whether an XEmbed system tray (the _NET_SYSTEM_TRAY_S0 selection's owner)
// is on the X display now. False on any platform but xcb. Asks the X server
// directly: QSystemTrayIcon::isSystemTrayAvailable() would also settle, for
// the rest of the process, whether Qt uses a StatusNotifier host.
namespace pathwick {

bool xembed_tray_present();

}  // namespace pathwick

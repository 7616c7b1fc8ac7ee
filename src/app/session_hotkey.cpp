/*
 * Picks the hotkey listener from the session's environment variables, read afresh on each call; on
 * Windows the Wayland branch is compiled out and the platform's listener is the result.
 */
#include "app/session_hotkey.h"

#include <QString>
#include <QtGlobal>

#if !defined(_WIN32)
#include "hotkey/portal/portal_hotkey_listener.h"
#endif

namespace pathwick {

bool is_wayland_session() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

std::unique_ptr<hotkey::HotkeyListener> make_session_listener() {
#if !defined(_WIN32)
    if (is_wayland_session()) return portal::make_portal_listener();
#endif
    return hotkey::make_platform_listener();
}

}  // namespace pathwick

/*
 * Tells a Wayland session by its environment; an empty WAYLAND_DISPLAY counts as unset.
 */
#include "app/settings/session_hotkey.h"

#include <QtGlobal>

namespace pathwick {

bool is_wayland_session() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

}  // namespace pathwick

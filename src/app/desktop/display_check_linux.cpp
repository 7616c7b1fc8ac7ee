/*
 * Finds out whether a display answers by connecting to it briefly and closing the connection
 * again. The platform text is reduced to plugin names, which decide whether Wayland, X or both are
 * worth trying; the environment then says where. Wayland is tried first, and one display that
 * answers is enough. Only when none does is a line put together from the variables that were
 * tried.
 */
#include "app/desktop/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace pathwick {
namespace {

// xcb_connect returns a connection object even when it fails, so the error state is what tells,
// and the object has to be disconnected in either case.
bool x_display_answers(const QByteArray& display) {
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The compositor's socket: WAYLAND_DISPLAY, relative to XDG_RUNTIME_DIR
// unless it is a path, as libwayland finds it.
bool wayland_display_answers(const QString& name) {
    // With XDG_RUNTIME_DIR=/run/user/1000, the name "wayland-0" becomes /run/user/1000/wayland-0.
    const QString path =
        name.startsWith('/') ? name : QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(name);
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    // Measured in encoded bytes, not characters, and one byte must remain for the closing zero:
    // with Linux's 108-byte sun_path, 107 bytes fit and 108 are refused. The zero itself comes
    // from the empty initialisation of the address.
    if (bytes.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

}  // namespace

std::optional<std::string> display_problem(const QString& platform) {
    // Qt takes a list of plugins to try, "wayland;xcb"; the arguments after a
    // colon are the plugin's own.
    QStringList names;
    for (const QString& entry : platform.split(';', Qt::SkipEmptyParts))
        names << entry.section(':', 0, 0).trimmed();
    // With no plugin named, Qt picks one itself, so either kind of display will do.
    const bool any = names.isEmpty();
    const bool wants_x = any || names.contains("xcb");
    const bool wants_wayland =
        any || std::any_of(names.begin(), names.end(),
                           [](const QString& name) { return name.startsWith("wayland"); });
    // Every other plugin (offscreen, minimal, vnc, eglfs, ...) needs no display
    // of ours to look for.
    if (!wants_x && !wants_wayland) return std::nullopt;

    const QByteArray x_display = qgetenv("DISPLAY");
    const QString wayland_display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (wants_wayland && !wayland_display.isEmpty() && wayland_display_answers(wayland_display)) {
        return std::nullopt;
    }
    if (wants_x && !x_display.isEmpty() && x_display_answers(x_display)) return std::nullopt;

    // An empty variable counts as unset throughout.
    if (x_display.isEmpty() && wayland_display.isEmpty()) {
        return "pathwick: no display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is "
               "set)";
    }
    std::string tried;
    if (wants_wayland && !wayland_display.isEmpty()) {
        tried = "the Wayland display " + wayland_display.toStdString();
    }
    if (wants_x && !x_display.isEmpty()) {
        tried +=
            (tried.empty() ? "" : " or ") + std::string("the X display ") + x_display.toStdString();
    }
    // Reached when only the variable of the other system is set: platform "xcb" with
    // WAYLAND_DISPLAY set and DISPLAY empty has nothing to try.
    if (tried.empty()) {
        return "pathwick: no display for the platform " + platform.toStdString();
    }
    return "pathwick: cannot connect to " + tried;
}

}  // namespace pathwick

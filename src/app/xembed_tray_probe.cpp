#include "app/xembed_tray_probe.h"

#ifdef _WIN32

namespace pathwick {

// Windows has its notification area and no X display.
bool xembed_tray_present() {
    return false;
}

}  // namespace pathwick

#else

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pathwick {
namespace {

// xcb allocates its replies with malloc, so they need free, not delete.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// The tray of the first screen: the only one Xvfb and most desktops have.
constexpr const char* kTraySelection = "_NET_SYSTEM_TRAY_S0";

}  // namespace

bool xembed_tray_present() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(kTraySelection)),
                        kTraySelection),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace pathwick

#endif

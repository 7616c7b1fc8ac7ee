/*
 * Finds an XEmbed tray through the owner of the screen's tray selection, using the X connection Qt
 * already holds. xembed_tray_present asks once and waits for the server's replies. XembedTrayWatch
 * subscribes to owner changes through XFixes and picks the events out of Qt's native event stream.
 * Both work from the same selection atom, and both give up quietly when there is no xcb
 * connection.
 */
#include "app/desktop/xembed_tray_probe.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace pathwick {
namespace {

// xcb replies are allocated with malloc and belong to the caller, so they need free, not delete.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// Null before the application object exists and on platforms other than X11; callers must check.
xcb_connection_t* qt_connection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The screen Qt's connection opened: DISPLAY's ".n", 0 without one.
int screen_number() {
    const std::string display = qgetenv("DISPLAY").toStdString();
    const auto colon = display.rfind(':');
    // The search starts at the colon so that dots in a host name are not taken for the screen:
    // "a.b:0" gives 0, ":0.1" gives 1.
    const auto dot = display.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(display.c_str() + dot + 1);
}

xcb_atom_t tray_selection(xcb_connection_t* connection) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen_number());
    // The 0 is only_if_exists: the atom is created if no tray has named it yet, so a watch can be
    // set before any tray has run.
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t root_window(xcb_connection_t* connection) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stops at the last screen when the number is too high, rather than stepping past the end.
    for (int i = screen_number(); i > 0 && screens.rem > 1; --i) xcb_screen_next(&screens);
    return screens.data ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

bool xembed_tray_present() {
    xcb_connection_t* connection = qt_connection();
    if (!connection) return false;
    const xcb_atom_t atom = tray_selection(connection);
    if (atom == XCB_ATOM_NONE) return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom),
                                      nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

XembedTrayWatch::XembedTrayWatch(QObject* parent) : QObject(parent) {
    xcb_connection_t* connection = qt_connection();
    if (!connection) return;
    // This reply is cached by xcb and stays its property, hence no FreeDeleter.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    // A client must say which XFixes version it speaks before it uses it.
    const std::unique_ptr<xcb_xfixes_query_version_reply_t, FreeDeleter> version(
        xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0),
                                       nullptr));
    selection_ = tray_selection(connection);
    const xcb_window_t root = root_window(connection);
    if (!version || selection_ == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) return;
    // The server assigns extension event numbers at run time, so the code to match is an offset
    // from first_event.
    selection_notify_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    // Installed before the subscription is sent, so the filter is in place for its first event.
    QCoreApplication::instance()->installNativeEventFilter(this);
    xcb_xfixes_select_selection_input(connection, root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    // xcb only queues requests; the flush sends the subscription.
    xcb_flush(connection);
    watching_ = true;
    // A tray that came between the caller's look and the request above.
    if (xembed_tray_present()) {
        // Queued because nobody can be connected while the constructor runs: a direct emit would
        // be lost. The same tray may also be reported by its event, so receivers must bear a
        // repeat.
        QMetaObject::invokeMethod(this, &XembedTrayWatch::tray_appeared, Qt::QueuedConnection);
    }
}

XembedTrayWatch::~XembedTrayWatch() {
    // The filter is installed only when `watching_` is set, and the application object may be gone
    // before this one.
    if (watching_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool XembedTrayWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client with SendEvent; it is masked off before
    // comparing.
    if ((event->response_type & 0x7F) != selection_notify_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    // An owner of NONE means that a tray let go of the selection, which is not an arrival.
    if (notify->selection == selection_ && notify->owner != XCB_WINDOW_NONE) {
        // Not from inside Qt's event dispatch: making the icon waits for the loop.
        QMetaObject::invokeMethod(this, &XembedTrayWatch::tray_appeared, Qt::QueuedConnection);
    }
    // False even for a match, so that Qt still handles the event.
    return false;
}

}  // namespace pathwick

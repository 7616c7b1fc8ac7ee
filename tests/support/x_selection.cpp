/*
 * Fetches a selection's contents as an X client of its own: it opens a connection, makes an
 * unmapped window to receive the answer, asks for the conversion and polls until the owner's
 * notification or the deadline. The bytes come back through a property on that window, so the
 * window must exist before the request goes out. Failures end as an empty optional, and closing
 * the connection also removes the window.
 */
#include "support/x_selection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace pathwick::testkit {
namespace {

// xcb allocates replies and events with malloc and leaves freeing them to the caller. A null reply
// may be wrapped too, since unique_ptr does not run its deleter on null.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> take(T* reply) {
    return {reply, &std::free};
}

xcb_atom_t intern(xcb_connection_t* connection, const std::string& name) {
    const auto reply = take(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

std::optional<std::string> read_selection(const std::string& display, const std::string& selection,
                                          const std::string& target, milliseconds timeout) {
    // A connection of its own: the answer is an event, and no other reader
    // of the display may take it.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return std::nullopt;
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t selection_atom = intern(c, selection);
    const xcb_atom_t target_atom = intern(c, target);
    const xcb_atom_t property = intern(c, "PATHWICK_TEST_SELECTION");
    xcb_convert_selection(c, window, selection_atom, target_atom, property, XCB_CURRENT_TIME);
    // Polling does not send buffered requests, so without the flush the loop could wait for an
    // answer to a request still held here.
    xcb_flush(c);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto event = take(xcb_poll_for_event(c));
        if (!event) {
            if (xcb_connection_has_error(c)) return std::nullopt;
            std::this_thread::sleep_for(milliseconds(5));
            continue;
        }
        // The top bit marks an event sent by another client, which is how an owner answers: 0x9F
        // and 0x1F both count as SelectionNotify (31).
        if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notify->property == XCB_ATOM_NONE) return std::nullopt;
        // A path is far below the size at which an owner sends in parts (INCR).
        const auto reply = take(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr));
        if (!reply) return std::nullopt;
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        // The explicit length keeps zero bytes inside the answer.
        return std::string(bytes,
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }
    return std::nullopt;
}

}  // namespace pathwick::testkit

/*
 * Sends a ping as an X client message and polls the same connection until the matching reply turns
 * up on the root window. The constructor selects root events and interns the atoms first, since
 * answered() needs both to send a ping and recognise its reply. A serial number ties each reply to
 * its ping, so repeated calls can share one connection.
 */
#include "support/answer_probe.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pathwick::testkit {

AnswerProbe::AnswerProbe(const std::string& display)
    : connection_(xcb_connect(display.c_str(), nullptr)) {
    // xcb_connect reports failure through an error state, not a null pointer, and the failed
    // connection must still be released. The destructor does not run when the constructor throws,
    // so it is done here.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X display " + display);
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Qt sends its reply to the root window for StructureNotify (and the
    // window manager's SubstructureRedirect).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    protocols_ = intern("WM_PROTOCOLS");
    ping_ = intern("_NET_WM_PING");
}

AnswerProbe::~AnswerProbe() {
    xcb_disconnect(connection_);
}

// A new serial for each call keeps a late reply from counting twice: if ping 1 times out and its
// reply arrives during ping 2, 1 differs from 2 and it is dropped.
bool AnswerProbe::answered(xcb_window_t window, milliseconds timeout) {
    const std::uint32_t serial = ++serial_;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols_;
    message.data.data32[0] = ping_;
    message.data.data32[1] = serial;
    message.data.data32[2] = window;
    // No event mask: the event goes to the client that made the window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers requests; without the flush the wait could poll for a reply to a ping still
    // unsent.
    xcb_flush(connection_);
    return wait_until([&] { return reply_arrived(serial); }, timeout, milliseconds(1));
}

bool AnswerProbe::settled(xcb_window_t window, milliseconds timeout) {
    return answered(window, timeout) && answered(window, timeout);
}

// The 0 asks the server to create the atom if no client has yet. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t AnswerProbe::intern(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Empties the queue even after a match, discarding unrelated root events so that they do not pile
// up between pings.
bool AnswerProbe::reply_arrived(std::uint32_t serial) {
    bool arrived = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // Events sent by a client carry the top bit: a client message, type 33, arrives as 161,
        // and 161 & 0x7F is 33 again.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            arrived |= message->window == root_ && message->data.data32[0] == ping_ &&
                       message->data.data32[1] == serial;
        }
        std::free(event);
    }
    return arrived;
}

}  // namespace pathwick::testkit

#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

#include "support/waiting.h"

// Whether a Qt program's GUI thread is free again: a _NET_WM_PING sent to one
// of its windows is answered by that thread alone, once it has handled
// everything the server delivered before. Its own connection to the server.
namespace pathwick::testkit {

class AnswerProbe {
  public:
    explicit AnswerProbe(const std::string& display);
    ~AnswerProbe();
    AnswerProbe(const AnswerProbe&) = delete;
    AnswerProbe& operator=(const AnswerProbe&) = delete;

    // Pings `window` and waits for its owner's reply; false on timeout.
    bool answered(xcb_window_t window, milliseconds timeout);
    // Two pings in turn: the second is handled in a later turn of the
    // program's event loop than the first, so input that arrived before the
    // first has been delivered to its widgets by then.
    bool settled(xcb_window_t window, milliseconds timeout);

  private:
    xcb_atom_t intern(const char* name);
    bool reply_arrived(std::uint32_t serial);

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t ping_ = XCB_ATOM_NONE;
    std::uint32_t serial_ = 0;
};

}  // namespace pathwick::testkit

#pragma once

#include <memory>

#include "hotkey/hotkey_listener.h"

// Which global hotkey backend fits the desktop session the program runs in.
namespace pathwick {

// WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says "wayland". An X grab there
// sees only keys typed into X windows, so it is no global hotkey.
bool is_wayland_session();

// The desktop portal's GlobalShortcuts in a Wayland session, the platform's
// own backend (an X grab, RegisterHotKey) everywhere else.
std::unique_ptr<hotkey::HotkeyListener> make_session_listener();

}  // namespace pathwick

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hotkey/hotkey_listener.h"
#include "hotkey/key_combination.h"

namespace pathwick::hotkey {

// The X keysym of the combination's key. Characters are looked up by their
// lower-case form ("F" and "f" are the same key): Latin-1 as the code point,
// anything else as 0x01000000 + code point; named keys by their XK_ keysym.
std::uint32_t keysym_for_key(const KeyCombination& combination);

// A key event of the hotkey's key as the X server reports it, stripped of xcb.
struct X11KeyEvent {
    bool is_press = false;
    std::uint8_t keycode = 0;
    std::uint16_t state = 0;  // modifier bits at the time, locks included
    std::uint32_t time = 0;   // server time stamp in milliseconds
};

// Picks the presses of the hotkey that call back. X repeats a held key as a
// release and a press with the same time stamp; those presses, and any press
// while the key is already down, are not new presses.
class X11PressFilter {
  public:
    X11PressFilter(std::uint8_t keycode, std::uint16_t modifiers)
        : keycode_(keycode), modifiers_(modifiers) {}

    // `next` is the event that X sent right after `event`, when it has already
    // arrived. Events of other keys are ignored.
    bool is_new_press(const X11KeyEvent& event, const X11KeyEvent* next);

  private:
    std::uint8_t keycode_;
    std::uint16_t modifiers_;  // control, Mod1 (Alt) and shift bits
    bool key_down_ = false;
};

// The global hotkey on X11: a passive key grab on the root window, on an xcb
// connection of its own. Errors are checked per request, so the grab never
// depends on a process-wide error handler (Qt installs its own for Xlib).
//
// The combination fires whatever the state of CapsLock and NumLock. A key held
// down calls back once, however long X repeats it. `on_press` runs on the
// listener's thread; it must not throw and must not call stop().
class X11HotkeyListener final : public HotkeyListener {
  public:
    X11HotkeyListener();
    ~X11HotkeyListener() override;
    X11HotkeyListener(const X11HotkeyListener&) = delete;
    X11HotkeyListener& operator=(const X11HotkeyListener&) = delete;

    // Also throws HotkeyError when there is no X11 display, when another client
    // holds the combination, or when this listener already listens.
    void start(const KeyCombination& combination, Callback on_press) override;
    // Wakes and joins the thread, then releases the grab; when it returns, any
    // client can grab the combination.
    void stop() override;

  private:
    struct Session;
    std::unique_ptr<Session> session_;
};

}  // namespace pathwick::hotkey

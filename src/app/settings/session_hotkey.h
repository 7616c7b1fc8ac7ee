#pragma once

#include <QString>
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

// A key of the desktop's own settings that runs "pathwick --toggle", for a
// session that gives programs no global hotkey.
class CommandKey {
  public:
    virtual ~CommandKey() = default;
    // Where the user sees and changes it, in a few words.
    virtual QString place() const = 0;
    // Binds the command to `combination`, replacing the key bound before;
    // false, with `error` set, when the desktop's settings refuse.
    virtual bool bind(const hotkey::KeyCombination& combination, QString& error) = 0;
};

// GNOME's custom keyboard shortcuts (gsettings, which gnome-settings-daemon's
// media-keys plugin reads) in a GNOME session whose settings can be written;
// null elsewhere. `program` is the executable the shortcut runs.
std::unique_ptr<CommandKey> make_desktop_command_key(const QString& program);

// How to reach the window with a key of the system's own, as this system
// names the place, as the end of a sentence ("bind the command ... in ...").
QString command_key_advice();

}  // namespace pathwick

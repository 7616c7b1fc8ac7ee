#pragma once

#include <string>

#include "hotkey/key_combination.h"

namespace pathwick::portal {

// The combination as the GlobalShortcuts portal's "preferred_trigger" wants it
// (the XDG shortcuts notation): "CTRL", "ALT" and "SHIFT" in that order, then
// the key's xkb keysym name, joined by "+"; "<ctrl>+<shift>+f" is "CTRL+SHIFT+f".
std::string preferred_trigger(const hotkey::KeyCombination& combination);

// The combination as GTK's accelerators write it, which GNOME's keyboard
// shortcuts keep: "<Control>", "<Alt>", "<Shift>", then the keysym name;
// "<ctrl>+<shift>+f" is "<Control><Shift>f".
std::string gtk_accelerator(const hotkey::KeyCombination& combination);

}  // namespace pathwick::portal

#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pathwick::hotkey {

// A combination that cannot be parsed or that the platform refuses to register
// (another program holds it, no display to talk to, ...).
class HotkeyError : public std::runtime_error {
  public:
    explicit HotkeyError(const std::string& message) : std::runtime_error(message) {}
};

// The session has no way at all to register a global hotkey (a Wayland
// session without the GlobalShortcuts portal): no combination would do.
class NoGlobalHotkeyError : public HotkeyError {
  public:
    explicit NoGlobalHotkeyError(const std::string& message) : HotkeyError(message) {}
};

// `text` in double quotes, as the hotkey messages show combinations and keys.
inline std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace pathwick::hotkey

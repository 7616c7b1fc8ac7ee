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

// `text` in double quotes, as the hotkey messages show combinations and keys;
// control characters as \xNN, so that a message stays one readable line.
inline std::string quoted(std::string_view text) {
    std::string shown = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

}  // namespace pathwick::hotkey

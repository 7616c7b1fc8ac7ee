#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pathwick::hotkey {

enum class Modifier : std::uint8_t { ctrl = 1 << 0, alt = 1 << 1, shift = 1 << 2 };

// A set of modifiers, built with "|": Modifier::ctrl | Modifier::shift.
class Modifiers {
  public:
    constexpr Modifiers() = default;
    // Implicit, so that a single modifier reads as the set holding it.
    constexpr Modifiers(Modifier modifier) : bits_(static_cast<std::uint8_t>(modifier)) {}

    constexpr bool has(Modifier modifier) const {
        return (bits_ & static_cast<std::uint8_t>(modifier)) != 0;
    }
    constexpr Modifiers operator|(Modifiers other) const {
        return Modifiers(static_cast<std::uint8_t>(bits_ | other.bits_));
    }
    constexpr bool operator==(const Modifiers&) const = default;

  private:
    constexpr explicit Modifiers(std::uint8_t bits) : bits_(bits) {}
    std::uint8_t bits_ = 0;
};

constexpr Modifiers operator|(Modifier first, Modifier second) {
    return Modifiers(first) | Modifiers(second);
}

// The keys the notation names rather than types. `delete_` because `delete`
// is a keyword; its name in the notation is "delete".
// clang-format off
enum class NamedKey {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24,
    space, tab, enter, esc, up, down, left, right,
    home, end, page_up, page_down, insert, delete_
};
// clang-format on
// delete_ is the last key above.
inline constexpr int kNamedKeyCount = static_cast<int>(NamedKey::delete_) + 1;

// A character key (its Unicode code point, as typed: 'F' and 'f' differ here;
// the backends decide that they are one key) or a named key.
using Key = std::variant<char32_t, NamedKey>;

// One global hotkey: its modifiers and exactly one other key. Two
// combinations are the same when their modifiers and key are, whatever the
// order of the parts or the brackets of the text they came from.
struct KeyCombination {
    Modifiers modifiers;
    Key key;

    bool operator==(const KeyCombination&) const = default;
};

// Parses listener notation: parts joined by "+", modifiers written "<ctrl>",
// "<alt>", "<shift>"; exactly one other key, either a single character or a
// named key (f1..f24, space, tab, enter, esc, up, down, left, right, home,
// end, page_up, page_down, insert, delete), bracketed or not. Modifiers and
// key names match exactly: lower case only, so "<Ctrl>" and "F5" are unknown
// key names, while a single character ("F", "f", "é") is taken as typed. The
// order of the parts does not matter.
//
// Throws HotkeyError saying what is wrong (empty part, unknown key name, no
// key, more than one key, a modifier given twice, text that is not UTF-8).
KeyCombination parse_combination(std::string_view listener_notation);

// The same in user notation, as the settings file and the hotkey entry hold
// it: modifiers written "ctrl", "alt", "shift" (the bracketed forms are taken
// too), and errors quote the text as the user wrote it. It also refuses what
// no global hotkey should be: a control character, and a character, space
// or editing key (enter, tab, delete, the arrows, ...) without ctrl or alt;
// f1 to f24 may stand alone.
KeyCombination parse_user_combination(std::string_view user_notation);

// The notation's name of a named key ("f5", "page_up", "delete").
std::string_view key_name(NamedKey key);

// The named key called `name` (lower case, no brackets); nullopt for any other text.
std::optional<NamedKey> named_key_called(std::string_view name);

// The key as the notation writes it: a character in UTF-8, a named key by its name.
std::string key_text(const Key& key);

// Listener notation in a fixed order, "<ctrl>+<alt>+<shift>+key", which
// parse_combination reads back as the same combination.
std::string to_listener_notation(const KeyCombination& combination);

// The same in user notation, "ctrl+alt+shift+key", as the settings file holds it.
std::string to_user_notation(const KeyCombination& combination);

}  // namespace pathwick::hotkey

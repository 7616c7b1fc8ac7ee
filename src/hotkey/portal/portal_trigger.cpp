/*
 * Turns a key combination into the text that names it for the desktop, in two notations: the
 * portal's and GTK's. Both public functions work alike: they append the modifiers that are set in
 * a fixed order, then visit the key, whose type picks one of the two keysym_name overloads. A
 * named key goes through a table; a character is first folded to lower case, then spelled as
 * itself or as a hex code point. Sharing these helpers keeps the key part identical in both
 * notations. Nothing is stored between calls.
 */
#include "hotkey/portal/portal_trigger.h"

#include <array>
#include <cstdio>
#include <string>
#include <variant>

#include "hotkey/hotkey_error.h"

namespace pathwick::portal {
namespace {

using hotkey::Modifier;
using hotkey::NamedKey;

// No default: the compiler names a key this switch forgets.
// clang-format off
const char* keysym_name(NamedKey key) {
    // Keysym names are case-sensitive, so the spelling must stay exact: "space" is lower-case but
    // "Tab" is not, and enter is "Return".
    switch (key) {
        case NamedKey::f1: return "F1";
        case NamedKey::f2: return "F2";
        case NamedKey::f3: return "F3";
        case NamedKey::f4: return "F4";
        case NamedKey::f5: return "F5";
        case NamedKey::f6: return "F6";
        case NamedKey::f7: return "F7";
        case NamedKey::f8: return "F8";
        case NamedKey::f9: return "F9";
        case NamedKey::f10: return "F10";
        case NamedKey::f11: return "F11";
        case NamedKey::f12: return "F12";
        case NamedKey::f13: return "F13";
        case NamedKey::f14: return "F14";
        case NamedKey::f15: return "F15";
        case NamedKey::f16: return "F16";
        case NamedKey::f17: return "F17";
        case NamedKey::f18: return "F18";
        case NamedKey::f19: return "F19";
        case NamedKey::f20: return "F20";
        case NamedKey::f21: return "F21";
        case NamedKey::f22: return "F22";
        case NamedKey::f23: return "F23";
        case NamedKey::f24: return "F24";
        case NamedKey::space: return "space";
        case NamedKey::tab: return "Tab";
        case NamedKey::enter: return "Return";
        case NamedKey::esc: return "Escape";
        case NamedKey::up: return "Up";
        case NamedKey::down: return "Down";
        case NamedKey::left: return "Left";
        case NamedKey::right: return "Right";
        case NamedKey::home: return "Home";
        case NamedKey::end: return "End";
        case NamedKey::page_up: return "Page_Up";
        case NamedKey::page_down: return "Page_Down";
        case NamedKey::insert: return "Insert";
        case NamedKey::delete_: return "Delete";
    }
    // Only a value cast from outside the enum gets here.
    throw hotkey::HotkeyError("no keysym name for NamedKey " +
                              std::to_string(static_cast<int>(key)));
}
// clang-format on

// Upper-case Latin-1 letters sit 0x20 below their lower-case forms (the
// multiplication and division signs are no letters); the trigger names the key's unshifted level.
char32_t latin1_lower_case(char32_t code_point) {
    const bool ascii_upper = code_point >= U'A' && code_point <= U'Z';
    // 0xD7 must be left out, or the multiplication sign would become 0xF7, the division sign. The
    // range stops at 0xDE because 0xDF, the sharp s, is already lower-case.
    const bool latin1_upper = code_point >= 0xC0 && code_point <= 0xDE && code_point != 0xD7;
    // Capitals beyond Latin-1 pass through unchanged: U+0416 stays U+0416.
    return ascii_upper || latin1_upper ? code_point + 0x20 : code_point;
}

// Letters and digits are their own keysym names; xkb reads any other
// character as "U" and its code point in hex.
std::string keysym_name(char32_t code_point) {
    const char32_t key = latin1_lower_case(code_point);
    if ((key >= U'a' && key <= U'z') || (key >= U'0' && key <= U'9')) {
        // The test above admits only ASCII, so narrowing to char loses nothing.
        return std::string(1, static_cast<char>(key));
    }
    std::array<char, 16> name{};
    // Pads to at least four digits: U+00C9 is folded to 0xE9 and gives "U00E9", while U+1F600
    // gives "U1F600". Even eight hex digits fit the buffer with the "U" and the terminator.
    std::snprintf(name.data(), name.size(), "U%04X", static_cast<unsigned>(key));
    return name.data();
}

}  // namespace

std::string preferred_trigger(const hotkey::KeyCombination& combination) {
    std::string trigger;
    if (combination.modifiers.has(Modifier::ctrl)) trigger += "CTRL+";
    if (combination.modifiers.has(Modifier::alt)) trigger += "ALT+";
    if (combination.modifiers.has(Modifier::shift)) trigger += "SHIFT+";
    // Shift stands only in the modifiers, never in the key's case: ctrl, shift and "F" give
    // "CTRL+SHIFT+f". With no modifiers the result is the bare key name, such as "F5".
    std::visit([&trigger](auto key) { trigger += keysym_name(key); }, combination.key);
    return trigger;
}

std::string gtk_accelerator(const hotkey::KeyCombination& combination) {
    std::string accelerator;
    if (combination.modifiers.has(Modifier::ctrl)) accelerator += "<Control>";
    if (combination.modifiers.has(Modifier::alt)) accelerator += "<Alt>";
    if (combination.modifiers.has(Modifier::shift)) accelerator += "<Shift>";
    // The brackets already delimit each modifier, so no "+" comes before the key name.
    std::visit([&accelerator](auto key) { accelerator += keysym_name(key); }, combination.key);
    return accelerator;
}

}  // namespace pathwick::portal

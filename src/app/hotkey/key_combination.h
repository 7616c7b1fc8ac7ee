#pragma once

#include <string>
#include <string_view>

namespace pathwick::hotkey {

// A parsed combination in listener notation: parts joined by "+", modifiers
// written "<ctrl>", "<alt>", "<shift>"; exactly one other key, either a single
// character or a named key (f1..f24, space, tab, enter, esc, up, down, left,
// right, home, end, page_up, page_down, insert, delete), bracketed or not.
// Modifiers and key names match exactly: lower case only, so "<Ctrl>" and
// "F5" are unknown key names, while a single character ("F", "f", "é") is
// taken as typed. The order of the parts does not matter.
struct KeyCombination {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    // Either one character (UTF-8, as typed) or a named key in lower case,
    // without brackets.
    std::string key;
    bool key_is_named = false;

    bool operator==(const KeyCombination&) const = default;
};

// Throws HotkeyError saying what is wrong (empty part, unknown key name, no key,
// more than one key, a modifier given twice, text that is not UTF-8).
KeyCombination parse_combination(std::string_view listener_notation);

// The Unicode code point of a character key (`key_is_named` false), which the
// backends turn into the platform's key code.
char32_t character_code_point(const KeyCombination& combination);

}  // namespace pathwick::hotkey

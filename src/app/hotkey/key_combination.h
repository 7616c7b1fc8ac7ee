#pragma once

#include <string>
#include <string_view>

namespace pathwick::hotkey {

// A parsed combination in listener notation: parts joined by "+", modifiers
// written "<ctrl>", "<alt>", "<shift>"; exactly one other key, either a single
// character or a named key (f1..f24, space, tab, enter, esc, up, down, left,
// right, home, end, page_up, page_down, insert, delete), bracketed or not.
struct KeyCombination {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    // Either one character (UTF-8, as typed) or a named key in lower case.
    std::string key;
    bool key_is_named = false;

    bool operator==(const KeyCombination&) const = default;
};

// Throws HotkeyError saying what is wrong (empty part, unknown key name, no key,
// more than one key).
KeyCombination parse_combination(std::string_view listener_notation);

}  // namespace pathwick::hotkey

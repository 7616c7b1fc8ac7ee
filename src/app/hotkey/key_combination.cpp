/*
 * Turns a hotkey written as text, such as "<ctrl>+<alt>+n", into a KeyCombination, and a character
 * key into its code point. parse_combination() splits the text at each "+", tries every part as a
 * modifier first and as a key second, and insists on exactly one key. Whatever does not fit ends
 * in a HotkeyError whose message quotes the offending text. The UTF-8 decoder serves both entry
 * points: it tells whether a part is a single character, and later yields that character's code
 * point.
 */
#include "app/hotkey/key_combination.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "app/hotkey/hotkey_listener.h"

namespace pathwick::hotkey {
namespace {

constexpr std::array<std::string_view, 14> kKeyNamesBesideFunctionKeys = {
    "space", "tab",  "enter", "esc",     "up",        "down",   "left",
    "right", "home", "end",   "page_up", "page_down", "insert", "delete"};

constexpr std::string_view kNotationHint =
    "key names are lower case: f1 to f24, space, tab, enter, esc, up, down, left, right, home, "
    "end, page_up, page_down, insert, delete; modifiers are written <ctrl>, <alt>, <shift>";

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// "f1" to "f24", without leading zeros.
bool is_function_key_name(std::string_view name) {
    // The size test comes first, as name[0] and name[1] are read after it. It also turns away a
    // plain "f", which set_key() then takes as a character.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f' || name[1] == '0') return false;
    int number = 0;
    for (const char digit : name.substr(1)) {
        if (digit < '0' || digit > '9') return false;
        number = number * 10 + (digit - '0');
    }
    // "f24" gives 2, then 2 * 10 + 4 = 24 and passes; "f25" is refused here. Two digits at most
    // cannot overflow.
    return number >= 1 && number <= 24;
}

bool is_key_name(std::string_view name) {
    return is_function_key_name(name) || std::ranges::find(kKeyNamesBesideFunctionKeys, name) !=
                                             kKeyNamesBesideFunctionKeys.end();
}

bool is_continuation_byte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// What a UTF-8 lead byte says: how many bytes the character takes, the code
// point bits it carries, and the smallest code point that needs that length.
struct Utf8Lead {
    std::size_t length;
    char32_t bits;
    char32_t smallest;
};

std::optional<Utf8Lead> read_utf8_lead(unsigned char lead) {
    if (lead < 0x80) return Utf8Lead{1, lead, 0};
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms; lead bytes above
    // 0xF4 would pass the last code point, 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return Utf8Lead{2, lead & 0x1Fu, 0x80};
    if (lead >= 0xE0 && lead <= 0xEF) return Utf8Lead{3, lead & 0x0Fu, 0x800};
    if (lead >= 0xF0 && lead <= 0xF4) return Utf8Lead{4, lead & 0x07u, 0x10000};
    return std::nullopt;
}

// Decodes the code point at `pos` and moves `pos` past it; nullopt for bytes that
// are not UTF-8 (overlong forms and surrogates included), so that every accepted
// character has exactly one spelling.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t& pos) {
    // `pos` must lie inside `text`; callers check that before they call.
    const auto lead = read_utf8_lead(static_cast<unsigned char>(text[pos]));
    // A character cut off by the end of the text stops here, which keeps the reads in the loop
    // below within bounds.
    if (!lead || text.size() - pos < lead->length) return std::nullopt;
    char32_t code_point = lead->bits;
    for (std::size_t i = 1; i < lead->length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!is_continuation_byte(byte)) return std::nullopt;
        // Each continuation byte adds six bits: "é" is C3 A9, so 3 becomes 3 * 64 + 41 = 233,
        // which is U+00E9.
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    // The lead byte alone cannot rule out all bad forms: E0 80 80 decodes to 0, below the 0x800
    // that three bytes require.
    if (code_point < lead->smallest || code_point > 0x10FFFF || surrogate) return std::nullopt;
    pos += lead->length;
    return code_point;
}

// The number of code points, or nullopt when `text` is not UTF-8.
std::optional<std::size_t> utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        if (!decode_utf8_at(text, pos)) return std::nullopt;
    }
    return count;
}

// Empty parts are kept for the caller to refuse: "a+" gives "a" and "". The "+" character itself
// can therefore not be written as a key. The views point into `text`, which has to outlive them.
std::vector<std::string_view> split_on_plus(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('+', start)) != std::string_view::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Sets the modifier that `part` names; false when it names none.
bool set_modifier(KeyCombination& combination, std::string_view part) {
    bool* flag = part == "<ctrl>"    ? &combination.ctrl
                 : part == "<alt>"   ? &combination.alt
                 : part == "<shift>" ? &combination.shift
                                     : nullptr;
    if (flag == nullptr) return false;
    // A repeat is refused, not ignored: the flag still being set from an earlier part is how it is
    // noticed.
    if (*flag) throw HotkeyError("the modifier " + quoted(part) + " is given twice");
    *flag = true;
    return true;
}

// Reads a key part: a named key, bracketed or not, or one character as typed.
void set_key(KeyCombination& combination, std::string_view part) {
    // "<>" does not count as bracketed, and a lone "<" stays usable as a character key.
    const bool bracketed = part.size() > 2 && part.front() == '<' && part.back() == '>';
    const std::string_view name = bracketed ? part.substr(1, part.size() - 2) : part;
    if (is_key_name(name)) {
        combination.key = name;
        combination.key_is_named = true;
        return;
    }
    // Brackets are for names only, so "<a>" falls through to the error while "a" is accepted.
    if (!bracketed) {
        const auto length = utf8_length(part);
        if (!length) throw HotkeyError("the key " + quoted(part) + " is not valid UTF-8 text");
        if (*length == 1) {
            combination.key = part;
            combination.key_is_named = false;
            return;
        }
    }
    throw HotkeyError("unknown key name " + quoted(part) + " (" + std::string(kNotationHint) + ")");
}

}  // namespace

KeyCombination parse_combination(std::string_view listener_notation) {
    if (listener_notation.empty()) throw HotkeyError("the combination is empty");
    KeyCombination combination;
    std::optional<std::string_view> key_part;
    for (const std::string_view part : split_on_plus(listener_notation)) {
        if (part.empty()) {
            throw HotkeyError("empty part in " + quoted(listener_notation) +
                              " (a doubled, leading or trailing \"+\")");
        }
        // Modifiers have to be tried first: set_key() would reject "<ctrl>" as an unknown key
        // name.
        if (set_modifier(combination, part)) continue;
        set_key(combination, part);
        // Tested after set_key(), so in "a+foo" the unknown name is reported, not the second key.
        // The overwritten key does no harm, as the throw discards the combination.
        if (key_part) {
            throw HotkeyError("more than one key in " + quoted(listener_notation) + ": " +
                              quoted(*key_part) + " and " + quoted(part));
        }
        key_part = part;
    }
    if (!key_part) {
        throw HotkeyError("no key in " + quoted(listener_notation) + ", only modifiers");
    }
    return combination;
}

char32_t character_code_point(const KeyCombination& combination) {
    std::size_t pos = 0;
    const auto code_point =
        combination.key.empty() ? std::nullopt : decode_utf8_at(combination.key, pos);
    // Rejects named keys, empty or malformed text, and text that goes on after its first
    // character. The emptiness test above precedes decoding, which reads a byte straight away.
    if (combination.key_is_named || !code_point || pos != combination.key.size()) {
        throw HotkeyError("the key " + quoted(combination.key) + " is not a single character");
    }
    return *code_point;
}

}  // namespace pathwick::hotkey

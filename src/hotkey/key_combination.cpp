#include "hotkey/key_combination.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "hotkey/hotkey_error.h"

namespace pathwick::hotkey {
namespace {

// The one table of key names, in the order of NamedKey.
constexpr std::array<std::pair<NamedKey, std::string_view>, kNamedKeyCount> kKeyNames = {{
    {NamedKey::f1, "f1"},           {NamedKey::f2, "f2"},
    {NamedKey::f3, "f3"},           {NamedKey::f4, "f4"},
    {NamedKey::f5, "f5"},           {NamedKey::f6, "f6"},
    {NamedKey::f7, "f7"},           {NamedKey::f8, "f8"},
    {NamedKey::f9, "f9"},           {NamedKey::f10, "f10"},
    {NamedKey::f11, "f11"},         {NamedKey::f12, "f12"},
    {NamedKey::f13, "f13"},         {NamedKey::f14, "f14"},
    {NamedKey::f15, "f15"},         {NamedKey::f16, "f16"},
    {NamedKey::f17, "f17"},         {NamedKey::f18, "f18"},
    {NamedKey::f19, "f19"},         {NamedKey::f20, "f20"},
    {NamedKey::f21, "f21"},         {NamedKey::f22, "f22"},
    {NamedKey::f23, "f23"},         {NamedKey::f24, "f24"},
    {NamedKey::space, "space"},     {NamedKey::tab, "tab"},
    {NamedKey::enter, "enter"},     {NamedKey::esc, "esc"},
    {NamedKey::up, "up"},           {NamedKey::down, "down"},
    {NamedKey::left, "left"},       {NamedKey::right, "right"},
    {NamedKey::home, "home"},       {NamedKey::end, "end"},
    {NamedKey::page_up, "page_up"}, {NamedKey::page_down, "page_down"},
    {NamedKey::insert, "insert"},   {NamedKey::delete_, "delete"},
}};

// key_name() indexes the table by the enum's value.
constexpr bool key_names_follow_the_enum() {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (static_cast<std::size_t>(kKeyNames[i].first) != i) return false;
    }
    return true;
}
static_assert(key_names_follow_the_enum(), "kKeyNames must list the keys in NamedKey's order");

constexpr std::string_view kKeyNamesHint =
    "key names are lower case: f1 to f24, space, tab, enter, esc, up, down, left, right, home, "
    "end, page_up, page_down, insert, delete";

// The two spellings of the notation differ only in how modifiers are written.
enum class Notation { listener, user };

std::string notation_hint(Notation notation) {
    return std::string(kKeyNamesHint) + (notation == Notation::listener
                                             ? "; modifiers are written <ctrl>, <alt>, <shift>"
                                             : "; modifiers are written ctrl, alt, shift");
}

// The modifiers in the order the formatters write them.
constexpr std::array<std::pair<Modifier, std::string_view>, 3> kModifierNames = {{
    {Modifier::ctrl, "ctrl"},
    {Modifier::alt, "alt"},
    {Modifier::shift, "shift"},
}};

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
    if (lead >= 0xC2 && lead <= 0xDF) return Utf8Lead{2, lead & 0x1Fu, 0x80};
    if (lead >= 0xE0 && lead <= 0xEF) return Utf8Lead{3, lead & 0x0Fu, 0x800};
    if (lead >= 0xF0 && lead <= 0xF4) return Utf8Lead{4, lead & 0x07u, 0x10000};
    return std::nullopt;
}

// Decodes the code point at `pos` and moves `pos` past it; nullopt for bytes that
// are not UTF-8 (overlong forms and surrogates included), so that every accepted
// character has exactly one spelling.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t& pos) {
    const auto lead = read_utf8_lead(static_cast<unsigned char>(text[pos]));
    if (!lead || text.size() - pos < lead->length) return std::nullopt;
    char32_t code_point = lead->bits;
    for (std::size_t i = 1; i < lead->length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!is_continuation_byte(byte)) return std::nullopt;
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < lead->smallest || code_point > 0x10FFFF || surrogate) return std::nullopt;
    pos += lead->length;
    return code_point;
}

// The code points of `text`, or nullopt when it is not UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string code_points;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto code_point = decode_utf8_at(text, pos);
        if (!code_point) return std::nullopt;
        code_points += *code_point;
    }
    return code_points;
}

std::string encode_utf8(char32_t code_point) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code_point < 0x80) return {byte(code_point)};
    const auto continuation = [&](int shift) {
        return byte(0x80 | ((code_point >> shift) & 0x3F));
    };
    if (code_point < 0x800) return {byte(0xC0 | (code_point >> 6)), continuation(0)};
    if (code_point < 0x10000) {
        return {byte(0xE0 | (code_point >> 12)), continuation(6), continuation(0)};
    }
    return {byte(0xF0 | (code_point >> 18)), continuation(12), continuation(6), continuation(0)};
}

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

// The modifier that `part` names, written "<ctrl>", "<alt>" or "<shift>"; in
// user notation also "ctrl", "alt" or "shift".
std::optional<Modifier> modifier_called(std::string_view part, Notation notation) {
    for (const auto& [modifier, name] : kModifierNames) {
        if (part.size() == name.size() + 2 && part.front() == '<' && part.back() == '>' &&
            part.substr(1, name.size()) == name) {
            return modifier;
        }
        if (notation == Notation::user && part == name) return modifier;
    }
    return std::nullopt;
}

// Reads a key part: a named key, bracketed or not, or one character as typed.
Key read_key(std::string_view part, Notation notation) {
    const bool bracketed = part.size() > 2 && part.front() == '<' && part.back() == '>';
    const std::string_view name = bracketed ? part.substr(1, part.size() - 2) : part;
    if (const auto named = named_key_called(name)) return *named;
    if (!bracketed) {
        const auto code_points = decode_utf8(part);
        if (!code_points) throw HotkeyError("the key " + quoted(part) + " is not valid UTF-8 text");
        if (code_points->size() == 1) return code_points->front();
    }
    throw HotkeyError("unknown key name " + quoted(part) + " (" + notation_hint(notation) + ")");
}

// The modifiers, each between `open` and `close`, then the key, joined by "+".
std::string join_notation(const KeyCombination& combination, std::string_view open,
                          std::string_view close) {
    std::string text;
    for (const auto& [modifier, name] : kModifierNames) {
        if (combination.modifiers.has(modifier)) {
            text += std::string(open) + std::string(name) + std::string(close) + "+";
        }
    }
    return text + key_text(combination.key);
}

}  // namespace

namespace {

KeyCombination parse_notation(std::string_view text, Notation notation) {
    if (text.empty()) throw HotkeyError("the combination is empty");
    KeyCombination combination;
    std::optional<std::string_view> key_part;
    for (const std::string_view part : split_on_plus(text)) {
        if (part.empty()) {
            throw HotkeyError("empty part in " + quoted(text) +
                              " (a doubled, leading or trailing \"+\")");
        }
        if (const auto modifier = modifier_called(part, notation)) {
            if (combination.modifiers.has(*modifier)) {
                throw HotkeyError("the modifier " + quoted(part) + " is given twice");
            }
            combination.modifiers = combination.modifiers | *modifier;
            continue;
        }
        combination.key = read_key(part, notation);
        if (key_part) {
            throw HotkeyError("more than one key in " + quoted(text) + ": " + quoted(*key_part) +
                              " and " + quoted(part));
        }
        key_part = part;
    }
    if (!key_part) {
        throw HotkeyError("no key in " + quoted(text) + ", only modifiers");
    }
    return combination;
}

// Keys that a desktop-wide grab without ctrl or alt would take away from
// every program: what one types (characters, space), edits with or moves
// with. Function keys may stand alone.
bool needs_ctrl_or_alt(const Key& key) {
    const auto* named = std::get_if<NamedKey>(&key);
    return !named || static_cast<int>(*named) > static_cast<int>(NamedKey::f24);
}

// C0 and C1 controls and DEL: no key types them as a character.
bool is_control_character(const Key& key) {
    const auto* character = std::get_if<char32_t>(&key);
    return character &&
           (*character < 0x20 || *character == 0x7F || (*character >= 0x80 && *character <= 0x9F));
}

}  // namespace

KeyCombination parse_combination(std::string_view listener_notation) {
    return parse_notation(listener_notation, Notation::listener);
}

KeyCombination parse_user_combination(std::string_view user_notation) {
    const KeyCombination combination = parse_notation(user_notation, Notation::user);
    if (is_control_character(combination.key)) {
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X",
                      static_cast<unsigned>(std::get<char32_t>(combination.key)));
        throw HotkeyError("the key in " + quoted(user_notation) + " is the control character " +
                          code + ", which no key types");
    }
    if (combination.key == Key(U' ')) {
        throw HotkeyError("the key in " + quoted(user_notation) +
                          " is a typed space: the space bar is written \"space\"");
    }
    if (needs_ctrl_or_alt(combination.key) && !combination.modifiers.has(Modifier::ctrl) &&
        !combination.modifiers.has(Modifier::alt)) {
        throw HotkeyError("a global hotkey needs ctrl or alt with " +
                          quoted(key_text(combination.key)) +
                          ": without them every program would lose that key (only f1 to f24 "
                          "may stand alone)");
    }
    return combination;
}

std::string_view key_name(NamedKey key) {
    return kKeyNames.at(static_cast<std::size_t>(key)).second;
}

std::optional<NamedKey> named_key_called(std::string_view name) {
    for (const auto& [key, known_name] : kKeyNames) {
        if (name == known_name) return key;
    }
    return std::nullopt;
}

std::string key_text(const Key& key) {
    if (const auto* named = std::get_if<NamedKey>(&key)) return std::string(key_name(*named));
    return encode_utf8(std::get<char32_t>(key));
}

std::string to_listener_notation(const KeyCombination& combination) {
    return join_notation(combination, "<", ">");
}

std::string to_user_notation(const KeyCombination& combination) {
    return join_notation(combination, "", "");
}

}  // namespace pathwick::hotkey

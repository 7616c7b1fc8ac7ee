// The hotkey notation: what parse_combination accepts, what it makes of it,
// what it rejects with which reason, and how a combination is written back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "hotkey/hotkey_error.h"
#include "hotkey/key_combination.h"

namespace pathwick::hotkey {

// GoogleTest finds this by argument-dependent look-up, so it sits in the
// type's own namespace.
void PrintTo(const KeyCombination& combination, std::ostream* out) {
    *out << to_listener_notation(combination);
}

namespace {

// Joined with |, these give the modifiers of a KeyCombination; an empty {} in the tables below
// stands for none.
constexpr Modifier kCtrl = Modifier::ctrl;
constexpr Modifier kAlt = Modifier::alt;
constexpr Modifier kShift = Modifier::shift;

// A part of one character is that character, with its case kept: "F" is the key U'F' and does not
// imply shift. Longer parts are names, so "f" is a letter and "f5" a function key. The order of
// the parts does not matter.
TEST(ParseCombinationTest, AcceptedCombinations) {
    // The rows with "<" and ">" show that a lone bracket is an ordinary key and not the start or
    // end of a name. Those with é, € and 😀 take two, three and four bytes in UTF-8, and each must
    // come out as one code point.
    const struct {
        const char* text;
        KeyCombination parsed;
    } cases[] = {
        {.text = "<ctrl>+<shift>+f", .parsed = {.modifiers = kCtrl | kShift, .key = U'f'}},
        {.text = "<ctrl>+<alt>+<shift>+F",
         .parsed = {.modifiers = kCtrl | kAlt | kShift, .key = U'F'}},
        {.text = "f", .parsed = {.modifiers = {}, .key = U'f'}},
        {.text = "F", .parsed = {.modifiers = {}, .key = U'F'}},
        {.text = "f+<ctrl>", .parsed = {.modifiers = kCtrl, .key = U'f'}},
        {.text = "<shift>+<ctrl>+f", .parsed = {.modifiers = kCtrl | kShift, .key = U'f'}},
        {.text = "<alt>+1", .parsed = {.modifiers = kAlt, .key = U'1'}},
        {.text = "<ctrl>+<", .parsed = {.modifiers = kCtrl, .key = U'<'}},
        {.text = ">", .parsed = {.modifiers = {}, .key = U'>'}},
        {.text = "é", .parsed = {.modifiers = {}, .key = U'é'}},
        {.text = "<alt>+é", .parsed = {.modifiers = kAlt, .key = U'é'}},
        {.text = "<ctrl>+€", .parsed = {.modifiers = kCtrl, .key = U'€'}},
        {.text = "<ctrl>+😀", .parsed = {.modifiers = kCtrl, .key = U'😀'}},
        {.text = "<ctrl>+<alt>+f5", .parsed = {.modifiers = kCtrl | kAlt, .key = NamedKey::f5}},
        {.text = "<ctrl>+<alt>+<f5>", .parsed = {.modifiers = kCtrl | kAlt, .key = NamedKey::f5}},
        {.text = "f1", .parsed = {.modifiers = {}, .key = NamedKey::f1}},
        {.text = "<shift>+f13", .parsed = {.modifiers = kShift, .key = NamedKey::f13}},
        {.text = "<f24>", .parsed = {.modifiers = {}, .key = NamedKey::f24}},
        {.text = "<shift>+space", .parsed = {.modifiers = kShift, .key = NamedKey::space}},
        {.text = "<ctrl>+<page_down>", .parsed = {.modifiers = kCtrl, .key = NamedKey::page_down}},
    };
    for (const auto& [text, parsed] : cases) {
        // The exception is caught for each row, so that a combination wrongly rejected is reported
        // with its text and the remaining rows still run.
        try {
            EXPECT_EQ(parse_combination(text), parsed) << text;
        } catch (const HotkeyError& error) {
            ADD_FAILURE() << text << ": " << error.what();
        }
    }
}

// Spelt out here rather than taken from the name table, so that a slip in the
// table does not check itself.
TEST(ParseCombinationTest, EveryKeyNameWithAndWithoutBrackets) {
    const struct {
        const char* name;
        NamedKey key;
    } cases[] = {
        {.name = "f1", .key = NamedKey::f1},
        {.name = "f2", .key = NamedKey::f2},
        {.name = "f3", .key = NamedKey::f3},
        {.name = "f4", .key = NamedKey::f4},
        {.name = "f5", .key = NamedKey::f5},
        {.name = "f6", .key = NamedKey::f6},
        {.name = "f7", .key = NamedKey::f7},
        {.name = "f8", .key = NamedKey::f8},
        {.name = "f9", .key = NamedKey::f9},
        {.name = "f10", .key = NamedKey::f10},
        {.name = "f11", .key = NamedKey::f11},
        {.name = "f12", .key = NamedKey::f12},
        {.name = "f13", .key = NamedKey::f13},
        {.name = "f14", .key = NamedKey::f14},
        {.name = "f15", .key = NamedKey::f15},
        {.name = "f16", .key = NamedKey::f16},
        {.name = "f17", .key = NamedKey::f17},
        {.name = "f18", .key = NamedKey::f18},
        {.name = "f19", .key = NamedKey::f19},
        {.name = "f20", .key = NamedKey::f20},
        {.name = "f21", .key = NamedKey::f21},
        {.name = "f22", .key = NamedKey::f22},
        {.name = "f23", .key = NamedKey::f23},
        {.name = "f24", .key = NamedKey::f24},
        {.name = "space", .key = NamedKey::space},
        {.name = "tab", .key = NamedKey::tab},
        {.name = "enter", .key = NamedKey::enter},
        {.name = "esc", .key = NamedKey::esc},
        {.name = "up", .key = NamedKey::up},
        {.name = "down", .key = NamedKey::down},
        {.name = "left", .key = NamedKey::left},
        {.name = "right", .key = NamedKey::right},
        {.name = "home", .key = NamedKey::home},
        {.name = "end", .key = NamedKey::end},
        {.name = "page_up", .key = NamedKey::page_up},
        {.name = "page_down", .key = NamedKey::page_down},
        {.name = "insert", .key = NamedKey::insert},
        {.name = "delete", .key = NamedKey::delete_},
    };
    for (const auto& [name, key] : cases) {
        // Each name is tried in both spellings, for example "f1" and "<f1>", and both have to give
        // the same key.
        for (const std::string& written : {std::string(name), "<" + std::string(name) + ">"}) {
            try {
                // The modifier in front makes the name one part among several, as in
                // "<alt>+page_up", so the splitting at "+" is tested along with the look-up.
                EXPECT_EQ(parse_combination("<alt>+" + written),
                          (KeyCombination{.modifiers = kAlt, .key = key}))
                    << written;
            } catch (const HotkeyError& error) {
                ADD_FAILURE() << written << ": " << error.what();
            }
        }
    }
}

// Every key of the enum, the ones the table above might have missed included:
// its name leads back to it, and its combination written out parses back.
TEST(ParseCombinationTest, EveryNamedKeyRoundTripsThroughItsName) {
    // The cast relies on the values of NamedKey running from 0 to kNamedKeyCount - 1 without gaps.
    // A key added to the enum is covered here as soon as the count includes it.
    for (int value = 0; value < kNamedKeyCount; ++value) {
        const auto key = static_cast<NamedKey>(value);
        const std::string name(key_name(key));
        // Checks the name table in both directions. If two keys shared a name, the look-up could
        // give back only one of them and the other would fail here.
        EXPECT_EQ(named_key_called(name), key) << "key " << value << " is named " << name;
        const KeyCombination combination{.modifiers = kCtrl | kShift, .key = key};
        try {
            // Goes through the writer and the parser together, with a text such as
            // "<ctrl>+<shift>+f5". A name that the writer puts out and the parser does not know
            // shows up as a rejection.
            EXPECT_EQ(parse_combination(to_listener_notation(combination)), combination) << name;
        } catch (const HotkeyError& error) {
            ADD_FAILURE() << name << ": " << error.what();
        }
    }
}

// Names and modifiers are matched exactly: "<Ctrl>", "F5" and "f05" are unknown and are not turned
// into a known spelling. Modifiers need their brackets in this notation, and brackets are for
// names, so "<a>" is refused although "a" is a key.
TEST(ParseCombinationTest, RejectedCombinations) {
    // "+" separates parts wherever it stands, so "<ctrl>++" does not mean the plus key; it leaves
    // an empty part. The last rows are byte sequences that UTF-8 forbids, and they must be refused
    // rather than decoded to some other character.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {.text = "", .error = "the combination is empty"},
        {.text = "<ctrl>++f", .error = "empty part in \"<ctrl>++f\""},
        {.text = "+f", .error = "empty part"},
        {.text = "<ctrl>+f+", .error = "empty part"},
        {.text = "<ctrl>++", .error = "empty part"},
        {.text = "ctrl+f", .error = "unknown key name \"ctrl\""},
        {.text = "<ctrl>+shift+f", .error = "unknown key name \"shift\""},
        {.text = "<Ctrl>+f", .error = "unknown key name \"<Ctrl>\""},
        {.text = "<CTRL>+f", .error = "unknown key name \"<CTRL>\""},
        {.text = "<ctrl+f", .error = "unknown key name \"<ctrl\""},
        {.text = "<ctrl>+F5", .error = "unknown key name \"F5\""},
        {.text = "<ctrl>+<F5>", .error = "unknown key name \"<F5>\""},
        {.text = "<ctrl>+Space", .error = "unknown key name \"Space\""},
        {.text = "f0", .error = "unknown key name \"f0\""},
        {.text = "f25", .error = "unknown key name \"f25\""},
        {.text = "f05", .error = "unknown key name \"f05\""},
        {.text = "<ctrl>+pageup", .error = "unknown key name \"pageup\""},
        {.text = "<ctrl>+<a>", .error = "unknown key name \"<a>\""},
        {.text = "<ctrl>+<>", .error = "unknown key name \"<>\""},
        {.text = "<ctrl>+ab", .error = "unknown key name \"ab\""},
        {.text = "<ctrl>+<shift>", .error = "no key in \"<ctrl>+<shift>\", only modifiers"},
        {.text = "<alt>", .error = "no key"},
        {.text = "<ctrl>+a+b", .error = "more than one key in \"<ctrl>+a+b\": \"a\" and \"b\""},
        {.text = "f5+<f6>", .error = "more than one key in \"f5+<f6>\": \"f5\" and \"<f6>\""},
        {.text = "<ctrl>+<ctrl>+f", .error = "the modifier \"<ctrl>\" is given twice"},
        {.text = "<ctrl>+\xff", .error = "is not valid UTF-8"},
        {.text = "<ctrl>+\xc3", .error = "is not valid UTF-8"},              // cut short
        {.text = "<ctrl>+\xc0\xaf", .error = "is not valid UTF-8"},          // overlong "/"
        {.text = "<ctrl>+\xed\xa0\x80", .error = "is not valid UTF-8"},      // a surrogate
        {.text = "<ctrl>+\xf4\x90\x80\x80", .error = "is not valid UTF-8"},  // beyond U+10FFFF
    };
    for (const auto& [text, error] : cases) {
        try {
            // Getting past this line is the failure, and the message then shows what the text was
            // taken for.
            const KeyCombination parsed = parse_combination(text);
            ADD_FAILURE() << text << " was accepted as " << to_listener_notation(parsed);
        } catch (const HotkeyError& rejection) {
            // The expected text may be any piece of the message. Some rows therefore give it
            // nearly whole, with the quoted combination, and others just the words that tell one
            // reason from another.
            EXPECT_NE(std::string(rejection.what()).find(error), std::string::npos)
                << text << ": " << rejection.what();
        }
    }
}

// The comparison that tells "Set Hotkey" the combination is the one it holds.
// The text of the settings file and the hotkey entry: modifiers written bare,
// errors quoting what the user wrote, and no combination that would take a
// key away from every other program.
TEST(ParseUserCombinationTest, AcceptsWhatAGlobalHotkeyMayBe) {
    // Modifiers may be bare or in brackets, even mixed in one text. The rows "f5" and "shift+f24"
    // show that a function key may stand without ctrl or alt, which the next test shows being
    // refused for letters and for keys such as enter.
    const struct {
        std::string text;
        KeyCombination parsed;
    } cases[] = {
        {"ctrl+shift+f", {kCtrl | kShift, U'f'}},  {"<ctrl>+shift+f", {kCtrl | kShift, U'f'}},
        {"alt+enter", {kAlt, NamedKey::enter}},    {"ctrl+space", {kCtrl, NamedKey::space}},
        {"alt+delete", {kAlt, NamedKey::delete_}}, {"f5", {{}, NamedKey::f5}},
        {"shift+f24", {kShift, NamedKey::f24}},    {"ctrl+é", {kCtrl, U'é'}},
    };
    for (const auto& [text, parsed] : cases) {
        try {
            EXPECT_EQ(parse_user_combination(text), parsed) << text;
        } catch (const HotkeyError& error) {
            ADD_FAILURE() << text << ": " << error.what();
        }
    }
}

// The errors quote the text as the user typed it, with bare modifiers: "ctrl+ctrl+f" is answered
// with "ctrl" and not with "<ctrl>".
TEST(ParseUserCombinationTest, RefusesInTheUsersNotation) {
    // Followed by the key alone, without its modifiers: for "shift+a" the message ends in "a",
    // since shift is not enough to make a global hotkey of a letter.
    const std::string needs = "a global hotkey needs ctrl or alt with ";
    // The text is a std::string because one row contains a zero character: "ctrl+" and '\0' make
    // six characters. As a C string it would end after five and be refused for an empty part
    // instead.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"ctrl++f", "empty part in \"ctrl++f\""},
        {"ctrl+shift+", "empty part in \"ctrl+shift+\""},
        {"ctrl+F5",
         "unknown key name \"F5\" (key names are lower case: f1 to f24, space, tab, "
         "enter, esc, up, down, left, right, home, end, page_up, page_down, insert, "
         "delete; modifiers are written ctrl, alt, shift)"},
        {"ctrl+ctrl+f", "the modifier \"ctrl\" is given twice"},
        {"ctrl+shift", "no key in \"ctrl+shift\", only modifiers"},
        {"a", needs + "\"a\""},
        {"shift+a", needs + "\"a\""},
        {"enter", needs + "\"enter\""},
        {"space", needs + "\"space\""},
        {"shift+tab", needs + "\"tab\""},
        {"up", needs + "\"up\""},
        {"esc", needs + "\"esc\""},
        {" ", "the key in \" \" is a typed space"},
        {"ctrl+ ", "the key in \"ctrl+ \" is a typed space"},
        {std::string("ctrl+") + '\0', "is the control character U+0000"},
        {"ctrl+\t", "is the control character U+0009"},
        {"alt+\n", "is the control character U+000A"},
        {"ctrl+\x7f", "is the control character U+007F"},
        {"ctrl+\xc2\x85", "is the control character U+0085"},
    };
    // In the last rows "ctrl+\xc2\x85" is a two-byte sequence for the single code point U+0085, so
    // the check for control characters has to work on the decoded character and not on bytes. A
    // typed space is refused too, while the name in "ctrl+space" is accepted by the test above.
    for (const auto& [text, error] : cases) {
        try {
            const KeyCombination parsed = parse_user_combination(text);
            ADD_FAILURE() << text << " was accepted as " << to_user_notation(parsed);
        } catch (const HotkeyError& rejection) {
            // Matched as a piece of the message, so the rows for control characters can leave out
            // how it begins.
            EXPECT_NE(std::string(rejection.what()).find(error), std::string::npos)
                << text << ": " << rejection.what();
        }
    }
}

// Spelling and order vanish in parsing, so "<alt>+f5" equals "<alt>+<f5>". What remains is
// compared in full: another modifier, one modifier more, another key, or the other case of a
// letter makes a different combination.
TEST(KeyCombinationTest, SameCombinationHoweverSpelt) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {.first = "<ctrl>+<shift>+f", .second = "<shift>+<ctrl>+f", .same = true},
        {.first = "<alt>+f5", .second = "<alt>+<f5>", .same = true},
        {.first = "f+<ctrl>", .second = "<ctrl>+f", .same = true},
        {.first = "<ctrl>+f", .second = "<ctrl>+F", .same = false},
        {.first = "<ctrl>+f", .second = "<alt>+f", .same = false},
        {.first = "<ctrl>+f", .second = "<ctrl>+<shift>+f", .same = false},
        {.first = "<ctrl>+f5", .second = "<ctrl>+f6", .same = false},
    };
    for (const auto& [first, second, same] : cases) {
        // Nothing is caught here, as all the texts are valid; a rejection would end the test with
        // GoogleTest reporting the exception.
        EXPECT_EQ(parse_combination(first) == parse_combination(second), same)
            << first << " and " << second;
    }
}

// Modifiers come out as ctrl, alt, shift whatever order they were read in, and the key comes last.
// The two notations differ in the brackets around modifiers; key names are written bare in both,
// so "<f5>+<alt>" becomes "<alt>+f5" and "alt+f5".
TEST(KeyCombinationTest, WrittenInAFixedOrderInBothNotations) {
    const struct {
        const char* text;
        const char* listener_notation;
        const char* user_notation;
    } cases[] = {
        {.text = "<shift>+<ctrl>+f",
         .listener_notation = "<ctrl>+<shift>+f",
         .user_notation = "ctrl+shift+f"},
        {.text = "<shift>+<alt>+<ctrl>+F",
         .listener_notation = "<ctrl>+<alt>+<shift>+F",
         .user_notation = "ctrl+alt+shift+F"},
        {.text = "<f5>+<alt>", .listener_notation = "<alt>+f5", .user_notation = "alt+f5"},
        {.text = "<ctrl>+<page_down>",
         .listener_notation = "<ctrl>+page_down",
         .user_notation = "ctrl+page_down"},
        {.text = "<delete>", .listener_notation = "delete", .user_notation = "delete"},
        {.text = "<ctrl>+<", .listener_notation = "<ctrl>+<", .user_notation = "ctrl+<"},
        {.text = "é", .listener_notation = "é", .user_notation = "é"},
        {.text = "<alt>+€", .listener_notation = "<alt>+€", .user_notation = "alt+€"},
        {.text = "<ctrl>+😀", .listener_notation = "<ctrl>+😀", .user_notation = "ctrl+😀"},
    };
    for (const auto& [text, listener_notation, user_notation] : cases) {
        // Each row starts from parsed text, so a mistake in the parser would show here as well as
        // one in the writers.
        const KeyCombination combination = parse_combination(text);
        EXPECT_EQ(to_listener_notation(combination), listener_notation) << text;
        EXPECT_EQ(to_user_notation(combination), user_notation) << text;
        // Only the listener notation is parsed back. The user notation has a parser with stricter
        // rules, which refuses a bare letter such as "a".
        EXPECT_EQ(parse_combination(to_listener_notation(combination)), combination) << text;
    }
}

}  // namespace
}  // namespace pathwick::hotkey

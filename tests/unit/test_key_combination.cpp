// The hotkey notation: what parse_combination accepts, what it makes of it, and
// what it rejects with which reason.
#include <gtest/gtest.h>

#include <string>

#include "app/hotkey/hotkey_listener.h"
#include "app/hotkey/key_combination.h"

namespace pathwick::hotkey {
namespace {

KeyCombination character(std::string key, bool ctrl = false, bool alt = false, bool shift = false) {
    return {ctrl, alt, shift, std::move(key), false};
}

KeyCombination named(std::string key, bool ctrl = false, bool alt = false, bool shift = false) {
    return {ctrl, alt, shift, std::move(key), true};
}

TEST(ParseCombinationTest, AcceptedCombinations) {
    const struct {
        const char* text;
        KeyCombination parsed;
    } cases[] = {
        {"<ctrl>+<shift>+f", character("f", true, false, true)},
        {"<ctrl>+<alt>+<shift>+F", character("F", true, true, true)},
        {"f", character("f")},
        {"f+<ctrl>", character("f", true)},
        {"<alt>+1", character("1", false, true)},
        {"<ctrl>+<", character("<", true)},
        {">", character(">")},
        {"<alt>+é", character("é", false, true)},
        {"<ctrl>+€", character("€", true)},
        {"<ctrl>+😀", character("😀", true)},
        {"<ctrl>+<alt>+f5", named("f5", true, true)},
        {"<ctrl>+<alt>+<f5>", named("f5", true, true)},
        {"f1", named("f1")},
        {"<shift>+f13", named("f13", false, false, true)},
        {"<f24>", named("f24")},
        {"<shift>+space", named("space", false, false, true)},
        {"<ctrl>+<page_down>", named("page_down", true)},
    };
    for (const auto& [text, parsed] : cases) {
        try {
            EXPECT_EQ(parse_combination(text), parsed) << text;
        } catch (const HotkeyError& error) {
            ADD_FAILURE() << text << ": " << error.what();
        }
    }
}

TEST(ParseCombinationTest, EveryKeyNameWithAndWithoutBrackets) {
    for (const std::string name :
         {"f1",    "f2",  "f9",      "f10",       "f12",    "f19",   "f20",  "f24",
          "space", "tab", "enter",   "esc",       "up",     "down",  "left", "right",
          "home",  "end", "page_up", "page_down", "insert", "delete"}) {
        for (const std::string& written : {name, "<" + name + ">"}) {
            try {
                EXPECT_EQ(parse_combination("<alt>+" + written), named(name, false, true))
                    << written;
            } catch (const HotkeyError& error) {
                ADD_FAILURE() << written << ": " << error.what();
            }
        }
    }
}

TEST(ParseCombinationTest, RejectedCombinations) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "the combination is empty"},
        {"<ctrl>++f", "empty part in \"<ctrl>++f\""},
        {"+f", "empty part"},
        {"<ctrl>+f+", "empty part"},
        {"<ctrl>++", "empty part"},
        {"ctrl+f", "unknown key name \"ctrl\""},
        {"<ctrl>+shift+f", "unknown key name \"shift\""},
        {"<Ctrl>+f", "unknown key name \"<Ctrl>\""},
        {"<CTRL>+f", "unknown key name \"<CTRL>\""},
        {"<ctrl+f", "unknown key name \"<ctrl\""},
        {"<ctrl>+F5", "unknown key name \"F5\""},
        {"<ctrl>+<F5>", "unknown key name \"<F5>\""},
        {"<ctrl>+Space", "unknown key name \"Space\""},
        {"f0", "unknown key name \"f0\""},
        {"f25", "unknown key name \"f25\""},
        {"f05", "unknown key name \"f05\""},
        {"<ctrl>+pageup", "unknown key name \"pageup\""},
        {"<ctrl>+<a>", "unknown key name \"<a>\""},
        {"<ctrl>+<>", "unknown key name \"<>\""},
        {"<ctrl>+ab", "unknown key name \"ab\""},
        {"<ctrl>+<shift>", "no key in \"<ctrl>+<shift>\", only modifiers"},
        {"<alt>", "no key"},
        {"<ctrl>+a+b", "more than one key in \"<ctrl>+a+b\": \"a\" and \"b\""},
        {"f5+<f6>", "more than one key in \"f5+<f6>\": \"f5\" and \"<f6>\""},
        {"<ctrl>+<ctrl>+f", "the modifier \"<ctrl>\" is given twice"},
        {"<ctrl>+\xff", "is not valid UTF-8"},
        {"<ctrl>+\xc3", "is not valid UTF-8"},              // cut short
        {"<ctrl>+\xc0\xaf", "is not valid UTF-8"},          // overlong "/"
        {"<ctrl>+\xed\xa0\x80", "is not valid UTF-8"},      // a surrogate
        {"<ctrl>+\xf4\x90\x80\x80", "is not valid UTF-8"},  // beyond U+10FFFF
    };
    for (const auto& [text, error] : cases) {
        try {
            const KeyCombination parsed = parse_combination(text);
            ADD_FAILURE() << text << " was accepted as key \"" << parsed.key << "\"";
        } catch (const HotkeyError& rejection) {
            EXPECT_NE(std::string(rejection.what()).find(error), std::string::npos)
                << text << ": " << rejection.what();
        }
    }
}

TEST(CharacterCodePointTest, DecodesTheKeyAndRefusesNamedKeys) {
    const struct {
        const char* key;
        char32_t code_point;
    } cases[] = {{"f", U'f'}, {"F", U'F'}, {"é", U'é'}, {"€", U'€'}, {"😀", U'😀'}};
    for (const auto& [key, code_point] : cases) {
        EXPECT_EQ(character_code_point(parse_combination(key)), code_point) << key;
    }
    EXPECT_THROW(character_code_point(parse_combination("f5")), HotkeyError);
}

}  // namespace
}  // namespace pathwick::hotkey

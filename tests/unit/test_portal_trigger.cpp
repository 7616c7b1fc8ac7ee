// The combination as the GlobalShortcuts portal's preferred trigger: the XDG
// shortcuts notation, modifiers in capitals in a fixed order, then an xkb
// keysym name the desktop can read back.
#include <gtest/gtest.h>

#include "hotkey/key_combination.h"
#include "hotkey/portal/portal_trigger.h"

namespace pathwick::portal {
namespace {

TEST(PreferredTriggerTest, ModifiersThenTheKeysymName) {
    const struct {
        const char* combination;
        const char* trigger;
    } cases[] = {
        {"<ctrl>+<shift>+f", "CTRL+SHIFT+f"},
        // Order as typed does not matter; the notation's order is fixed.
        {"<shift>+<alt>+<ctrl>+k", "CTRL+ALT+SHIFT+k"},
        // A letter names its key whatever its case.
        {"<ctrl>+F", "CTRL+f"},
        {"<alt>+7", "ALT+7"},
        {"<ctrl>+<alt>+f5", "CTRL+ALT+F5"},
        {"<f24>", "F24"},
        {"<ctrl>+space", "CTRL+space"},
        {"<ctrl>+enter", "CTRL+Return"},
        {"<alt>+esc", "ALT+Escape"},
        {"<ctrl>+page_down", "CTRL+Page_Down"},
        {"<shift>+delete", "SHIFT+Delete"},
        // Other characters by code point, which xkb reads as their keysym.
        {"<ctrl>+<shift>+!", "CTRL+SHIFT+U0021"},
        {"<ctrl>+É", "CTRL+U00E9"},
        {"<ctrl>+€", "CTRL+U20AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combination);
        EXPECT_EQ(preferred_trigger(hotkey::parse_combination(c.combination)), c.trigger);
    }
}

}  // namespace
}  // namespace pathwick::portal
